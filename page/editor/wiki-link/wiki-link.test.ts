import { describe, expect, it } from "vitest";

import { completionCandidates, completionChoices, completionQuery, moveActive, unlinkableNote } from "./completion";
import { splitWikiLinks } from "./syntax";

describe("splitting text at wiki links", () => {
  it.each([
    ["见 [[周记]] 一文", [["text", "见 "], ["wikiLink", "周记"], ["text", " 一文"]]],
    ["[[a]][[b]]", [["wikiLink", "a"], ["wikiLink", "b"]]],
    ["[[ 带空格 ]]", [["wikiLink", " 带空格 "]]],
    ["[[a|别名]]", [["wikiLink", "a|别名"]]],
    ["[[]] 与 [[ ]]", [["text", "[[]] 与 "], ["wikiLink", " "]]],
    ["[[[x]]]", [["text", "["], ["wikiLink", "x"], ["text", "]"]]],
    ["[[a[b]]", [["text", "[[a[b]]"]]],
    ["[[未闭合", [["text", "[[未闭合"]]],
    ["【【全角】】", [["text", "【【全角】】"]]],
  ])("%j", (text, pieces) => {
    expect(splitWikiLinks(text).map((p) => [p.type, p.value])).toEqual(pieces);
  });
});

describe("the completion query", () => {
  it.each([
    ["写到 [[", ""],
    ["写到 [[周", "周"],
    ["[[a]] 又 [[Ab c", "Ab c"],
    ["[[a]]", null],
    ["[[a]", null],
    ["[ [", null],
    ["【【周", null],
    ["[[图\uFFFC后", null],
  ])("%j gives %j", (before, query) => {
    expect(completionQuery(before)).toBe(query);
  });
});

describe("completion candidates", () => {
  const names = ["Alpha", "周记", "alphabet", "ALPS", "读书", "周报", "b1", "b2", "b3", "b4", "b5", "b6", "b7"];

  it("match the query anywhere, without regard to letter case, in the order given", () => {
    expect(completionCandidates(names, "AL")).toEqual(["Alpha", "alphabet", "ALPS"]);
    expect(completionCandidates(names, "周")).toEqual(["周记", "周报"]);
    expect(completionCandidates(names, "不存在")).toEqual([]);
  });

  it("are at most eight", () => {
    expect(completionCandidates(names, "")).toEqual(names.slice(0, 8));
    expect(completionCandidates(names, "b")).toEqual(["alphabet", "b1", "b2", "b3", "b4", "b5", "b6", "b7"]);
  });

  it("wrap around with the arrow keys", () => {
    expect([moveActive(0, 3, -1), moveActive(2, 3, 1), moveActive(1, 3, 1)]).toEqual([2, 0, 2]);
  });
});

describe("completion choices", () => {
  // Stands in for the editor's parser: brackets, "*" and "`" break a link.
  const readsBack = (name: string) => !/[[\]*`]/.test(name);
  const names = ["周记", "[草稿]第一章", "a*b*", "代`码`", "第一章"];

  it.each([
    ["", ["周记", "第一章"], ["[草稿]第一章", "a*b*", "代`码`"]],
    ["章", ["第一章"], ["[草稿]第一章"]],
    ["周", ["周记"], []],
    ["码", [], ["代`码`"]],
  ])("for %j offer %j and leave out %j", (query, offered, left) => {
    expect(completionChoices(names, query, readsBack)).toEqual({ candidates: offered, unlinkable: left });
  });

  it("name at most three left-out names in the note, and stop at eight candidates", () => {
    const many = ["[a]", "[b]", "[c]", "[d]", ...Array.from({ length: 9 }, (_, i) => `n${i}`)];
    const choices = completionChoices(many, "", readsBack);
    expect(choices.candidates).toHaveLength(8);
    expect(unlinkableNote(choices.unlinkable)).toBe("「[a]」「[b]」「[c]」等名称含有 [ ] * ` 等符号，写成双链后无法识别，未列入补全");
    expect(unlinkableNote(["a*b*"])).toBe("「a*b*」名称含有 [ ] * ` 等符号，写成双链后无法识别，未列入补全");
  });
});
