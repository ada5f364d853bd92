import { describe, expect, it } from "vitest";
import { keywordsOf, matchMaterials, type MaterialLike } from "./match";

const m = (title: string, body = "", trust = "媒体报道"): MaterialLike => ({ title, body, trust });

describe("keywords", () => {
  it.each([
    ["电池", ["电池"]],
    ["宁德时代", ["宁德时代"]],
    ["宁德时代电池", ["宁德", "德时", "时代", "代电", "电池", "宁德时代", "德时代电", "时代电池"]],
    ["车，船。", []],
    ["OpenAI 的 GPT-4o 和 AI", ["openai", "gpt-4o"]],
    ["3GPP 与 x86", ["gpp", "x86"]],
    ["电池，电池", ["电池"]],
    ["苹果Apple和apple", ["苹果", "apple"]],
  ])("%s", (paragraph, expected) => {
    expect(keywordsOf(paragraph).map((k) => k.text)).toEqual(expected);
  });
});

describe("matchMaterials", () => {
  it.each([
    {
      name: "title scores 3, body 1, highest first",
      paragraph: "宁德时代的电池出货量领先。",
      materials: [m("行业综述", "宁德时代出货量。"), m("宁德时代年报", "正文"), m("天气")],
      titles: ["宁德时代年报", "行业综述"],
    },
    {
      name: "a Latin name in capitals matches any letter case",
      paragraph: "NVIDIA 的毛利率太高了。",
      materials: [m("Nvidia 财报"), m("别的", "nvidia is mentioned")],
      titles: ["Nvidia 财报", "别的"],
    },
    {
      name: "mixed Chinese and Latin keywords add up",
      paragraph: "Tesla 在上海的产能。",
      materials: [m("上海工厂"), m("TESLA 上海工厂"), m("tesla")],
      titles: ["TESLA 上海工厂", "上海工厂", "tesla"],
    },
    {
      name: "equal scores keep the list's order; at most three",
      paragraph: "储能。",
      materials: [m("乙 储能"), m("甲 储能"), m("丁", "储能"), m("丙 储能"), m("戊 储能")],
      titles: ["乙 储能", "甲 储能", "丙 储能"],
    },
    { name: "no keywords, no matches", paragraph: "好。", materials: [m("好")], titles: [] },
    { name: "no material scores", paragraph: "储能。", materials: [m("天气", "晴")], titles: [] },
  ])("$name", ({ paragraph, materials, titles }) => {
    expect(matchMaterials(paragraph, materials).map((x) => x.title)).toEqual(titles);
  });

  it("carries the trust level and the body's first line, cut to 80", () => {
    const body = `\n\n  ${"长".repeat(100)}\r\n第二行`;
    expect(matchMaterials("储能。", [m("储能", body, "一手资料"), m("储能二", "  \n")])).toEqual([
      { title: "储能", trust: "一手资料", excerpt: "长".repeat(80) },
      { title: "储能二", trust: "媒体报道", excerpt: "" },
    ]);
  });
});
