import { describe, expect, it } from "vitest";
import { grouped } from "./texts";

describe("grouped counts", () => {
  it.each([0, 7, 999, 1000, 12345, 100000, 1234567, 500000000, Number.MAX_SAFE_INTEGER, -1, -1234, 1.5, 12345.678])(
    "%s reads as the en-US number format writes it",
    (n) => expect(grouped(n)).toBe(n.toLocaleString("en-US")),
  );
});
