/// The frame every overlay dialog sits in: a backdrop over the window that
/// closes the dialog on a press outside it and, unless the dialog handles
/// its keys itself, on Escape.

import type { ReactNode } from "react";
import { useEscapeToClose } from "./useEscapeToClose";

export interface ModalFrameProps {
  /// The backdrop's class, which places and styles the dialog.
  className: string;
  onClose: () => void;
  /// False when the dialog reads Escape in a field of its own.
  closeOnEscape?: boolean;
  children: ReactNode;
}

const noEscape = () => {};

export function ModalFrame({ className, onClose, closeOnEscape = true, children }: ModalFrameProps) {
  useEscapeToClose(closeOnEscape ? onClose : noEscape);
  return (
    <div
      className={className}
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      {children}
    </div>
  );
}
