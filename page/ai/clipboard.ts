/// Copies text to the system clipboard; false when the clipboard refuses.
export async function copyToClipboard(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    // the asynchronous clipboard may be refused; try the older command
  }
  try {
    const area = document.createElement("textarea");
    area.value = text;
    area.style.position = "fixed";
    area.style.opacity = "0";
    document.body.appendChild(area);
    area.select();
    const ok = document.execCommand("copy");
    area.remove();
    return ok;
  } catch {
    return false;
  }
}

/// Copies text to the system clipboard; failures are silent.
export async function copyText(text: string): Promise<void> {
  await copyToClipboard(text);
}
