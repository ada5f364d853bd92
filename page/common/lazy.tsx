/// A component whose code loads the first time it is drawn. Until it has
/// arrived it draws nothing; the properties it was drawn with then apply.

import { lazy, Suspense, type ComponentType } from "react";

export function onFirstUse<P extends object>(load: () => Promise<ComponentType<P>>): ComponentType<P> {
  const Loaded = lazy(async () => ({ default: await load() }));
  function OnFirstUse(props: P) {
    return (
      <Suspense fallback={null}>
        <Loaded {...props} />
      </Suspense>
    );
  }
  return OnFirstUse;
}
