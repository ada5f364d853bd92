/// Dates and times as the page writes them, in local time.

/// A number written with at least `width` digits.
export const pad = (n: number, width = 2): string => String(n).padStart(width, "0");

/// YYYY-MM-DD, month and day zero-padded.
export function localDate(d: Date): string {
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

/// YYYY-MM-DD HH<sep>MM, or with seconds when `seconds` is given.
export function localDateTime(d: Date, sep = ":", seconds = false): string {
  const time = `${pad(d.getHours())}${sep}${pad(d.getMinutes())}` + (seconds ? `${sep}${pad(d.getSeconds())}` : "");
  return `${localDate(d)} ${time}`;
}
