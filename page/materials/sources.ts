/// Where a material's source points: a local path, a Lark document or
/// folder, another Lark address, or anything else.

/// The Lark-family document domains recognised in addresses: China,
/// international, and the newer office domain.
export const LARK_DOMAINS = ["feishu.cn", "larksuite.com", "larkoffice.com"];
export const UNKNOWN_KIND = "未知";

export function isLocalPath(source: string): boolean {
  return source.startsWith("/");
}

interface LarkAddress {
  /// Everything after the host, starting with "/" (or empty).
  rest: string;
}

/// The address split after its host when the host ends with a recognised domain.
function larkAddress(source: string): LarkAddress | null {
  const lower = source.toLowerCase();
  const scheme = lower.startsWith("https://") ? 8 : lower.startsWith("http://") ? 7 : 0;
  if (!scheme) return null;
  const slash = lower.indexOf("/", scheme);
  const host = slash < 0 ? lower.slice(scheme) : lower.slice(scheme, slash);
  if (!LARK_DOMAINS.some((domain) => host.endsWith(domain))) return null;
  return { rest: slash < 0 ? "" : source.slice(slash) };
}

export function isLarkAddress(source: string): boolean {
  return larkAddress(source) !== null;
}

export function isLarkFolderUrl(source: string): boolean {
  const address = larkAddress(source);
  return !!address && address.rest.toLowerCase().startsWith("/drive/folder/");
}

/// Lark documents and wiki pages; every Lark folder URL counts too.
export function isLarkDocUrl(source: string): boolean {
  const address = larkAddress(source);
  if (!address) return false;
  const rest = address.rest.toLowerCase();
  return rest.startsWith("/docx/") || rest.startsWith("/wiki/") || isLarkFolderUrl(source);
}

/// The kind of a recognised Lark address that is not a document: its first
/// path segment, or "未知". Null for every other source.
export function unsupportedLarkKind(source: string): string | null {
  const address = larkAddress(source);
  if (!address || isLarkDocUrl(source)) return null;
  const segment = address.rest.slice(1).split(/[/?#]/)[0];
  return segment || UNKNOWN_KIND;
}
