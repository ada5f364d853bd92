/// Properties of the material file reader over any input: it never throws,
/// always yields one of the five trust levels, and reads back what the
/// writer wrote, whatever the line ends.
import { describe, expect, it } from "vitest";
import fc from "fast-check";
import { TRUST_LEVELS, formatMaterialFile, isTrustLevel, parseMaterialFile } from "./store";

// One line of a field as the panel hands it over: trimmed, without line breaks.
const fieldLine = fc
  .array(fc.oneof(fc.string({ unit: "grapheme", minLength: 1 }), fc.constantFrom("\u2028", "\u2029", "\u0085", "：", " ---", "\t")), { minLength: 1, maxLength: 6 })
  .map((parts) => parts.join("").replace(/[\r\n]/g, "").trim())
  .filter((s) => s !== "");

describe("material file reader over any input", () => {
  it("never throws and always yields a trust level", () => {
    fc.assert(
      fc.property(
        fc.oneof(fc.string({ unit: "binary" }), fc.array(fc.constantFrom("---", "title: 甲", "trust: 传闻", "Source :x", "\r", "\n", "\u2028", ""), { maxLength: 12 }).map((l) => l.join("\n"))),
        (text) => {
          const record = parseMaterialFile("名.md", "/m/名.md", text);
          expect(isTrustLevel(record.trust)).toBe(true);
          expect(record.title).not.toBe("");
          expect(text.endsWith(record.body)).toBe(true);
        },
      ),
    );
  });

  it("reads back the title, source and trust it wrote, with LF or CRLF line ends", () => {
    fc.assert(
      fc.property(fieldLine, fc.option(fieldLine, { nil: "" }), fc.constantFrom(...TRUST_LEVELS), fc.string({ unit: "grapheme" }), fc.boolean(), (title, source, trust, body, crlf) => {
        const written = formatMaterialFile({ title, source, trust, body });
        const text = crlf ? written.replace(/\n/g, "\r\n") : written;
        const record = parseMaterialFile("f.md", "/m/f.md", text);
        expect({ title: record.title, source: record.source, trust: record.trust }).toEqual({ title, source, trust });
        if (!crlf) expect(record.body).toBe(body + "\n");
      }),
    );
  });
});
