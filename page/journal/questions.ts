/// The built-in ignite questions and how a handful of them is picked: fresh
/// ones first, a question bound to today's kind of day at the front, a light
/// and a deep one among them, the rest at random.

import { markShown, readShown, type Store } from "./store";

export type Tier = "light" | "mid" | "deep";
export type DayRule = "monday" | "sunday" | "monthEnd" | "yearEnd";

export interface IgniteQuestion {
  id: string;
  tier: Tier;
  tag: string;
  /// The question only belongs to such a day.
  when?: DayRule;
  text: string;
}

export const IgniteQuestions: readonly IgniteQuestion[] = [
  { id: "l01", tier: "light", tag: "事件", text: "今天发生的一件最小但最真实的事是什么？" },
  { id: "l02", tier: "light", tag: "事件", text: "今天和谁说了第一句话？说了什么？" },
  { id: "l03", tier: "light", tag: "情绪", text: "此刻身体里最明显的感受是什么？它在哪个位置？" },
  { id: "l04", tier: "light", tag: "身体", text: "今天身体有没有哪个部位在跟你说话？" },
  { id: "l05", tier: "light", tag: "情绪", text: "今天有没有一瞬间心情忽然变好？是什么触发的？" },
  { id: "l06", tier: "light", tag: "关系", text: "今天谁的哪句话让你记住了？" },
  { id: "l07", tier: "light", tag: "事件", text: "今天路过的哪个画面值得拍下来？用文字拍。" },
  { id: "l08", tier: "light", tag: "身体", text: "昨晚睡得怎么样？梦里留下什么碎片？" },
  { id: "l09", tier: "light", tag: "情绪", text: "用一个词给今天定调，是哪个词？" },
  { id: "l10", tier: "light", tag: "事件", text: "今天做了什么『没必要但做了就开心』的事？" },
  { id: "l11", tier: "light", tag: "关系", text: "今天有没有想联系却没联系的人？" },
  { id: "l12", tier: "light", tag: "事件", text: "今天拖延掉的那件小事是什么？" },
  { id: "l13", tier: "light", tag: "身体", text: "今天什么时候精力最好？当时在做什么？" },
  { id: "l14", tier: "light", tag: "情绪", text: "今天叹气了吗？最近一次是因为什么？" },
  { id: "l15", tier: "light", tag: "事件", text: "今天反复打开的那个页面或对话，是什么？" },
  { id: "l16", tier: "light", tag: "关系", text: "今天谁帮了你一个小忙？你道谢了吗？" },
  { id: "m01", tier: "mid", tag: "决策", text: "这周什么在消耗你——时间、情绪，还是意义感？" },
  { id: "m02", tier: "mid", tag: "回避", text: "最近有件事你一直在『改天再说』，是什么？" },
  { id: "m03", tier: "mid", tag: "关系", text: "最近哪段关系里，你在扮演一个不太像自己的角色？" },
  { id: "m04", tier: "mid", tag: "决策", text: "最近做的一个决定，多少是自己想要、多少是别人期待？" },
  { id: "m05", tier: "mid", tag: "情绪", text: "最近出现最频繁的那种情绪，想告诉你什么？" },
  { id: "m06", tier: "mid", tag: "事件", text: "这周哪件事的进展比预期慢？真正卡在哪？" },
  { id: "m07", tier: "mid", tag: "想象", text: "如果明天多出完全属于你的两小时，你会怎么用？" },
  { id: "m08", tier: "mid", tag: "回避", text: "你在用『忙』回避什么？" },
  { id: "m09", tier: "mid", tag: "关系", text: "最近一次和人起冲突（或忍住没起），真正的原因是什么？" },
  { id: "m10", tier: "mid", tag: "决策", text: "手上最难的那个选择，难在哪个变量？" },
  { id: "m11", tier: "mid", tag: "身体", text: "身体最近的状态，和你过日子的方式对得上吗？" },
  { id: "m12", tier: "mid", tag: "事件", text: "这周有什么『说起来没什么、其实挺重要』的变化？" },
  { id: "m13", tier: "mid", tag: "情绪", text: "最近一次真正的放松是什么时候？当时没有什么？" },
  { id: "m14", tier: "mid", tag: "想象", text: "三年后的你看到今天的你，会先注意到什么？" },
  { id: "d01", tier: "deep", tag: "回避", text: "你最近在为什么事情骗自己？" },
  { id: "d02", tier: "deep", tag: "想象", text: "如果现在的状态再持续五年，你愿意吗？" },
  { id: "d03", tier: "deep", tag: "关系", text: "最近一次言不由衷，是在保护什么？" },
  { id: "d04", tier: "deep", tag: "决策", text: "哪个决定你早就知道答案，只是一直不肯签字？" },
  { id: "d05", tier: "deep", tag: "情绪", text: "你最怕别人看穿你的哪一点？" },
  { id: "d06", tier: "deep", tag: "回避", text: "如果那件一直回避的事今晚必须面对，第一步是什么？" },
  { id: "d07", tier: "deep", tag: "关系", text: "你对谁的期待，其实是对自己的失望？" },
  { id: "d08", tier: "deep", tag: "事件", text: "今天哪一刻你感觉自己在活着，而不只是在运转？" },
  { id: "d09", tier: "deep", tag: "决策", text: "你在等的那个『合适的时机』，真的存在吗？" },
  { id: "d10", tier: "deep", tag: "情绪", text: "最近的烦躁底下，压着的真正情绪是什么？" },
  { id: "d11", tier: "deep", tag: "关系", text: "哪段关系如果明天结束，你松一口气多过难过？" },
  { id: "d12", tier: "deep", tag: "想象", text: "如果没有任何人会评价你，明天你会做什么不一样的？" },
  { id: "d13", tier: "deep", tag: "回避", text: "你把哪件事挂在嘴边当借口，用来不做另一件事？" },
  { id: "d14", tier: "deep", tag: "身体", text: "身体最近替你喊停了什么，而你没听？" },
  { id: "w01", tier: "mid", tag: "决策", when: "monday", text: "这周你想守住什么？" },
  { id: "w02", tier: "light", tag: "事件", when: "monday", text: "这周第一天，最想先完成的一件小事是什么？" },
  { id: "w03", tier: "mid", tag: "事件", when: "sunday", text: "这周哪一刻最像你？" },
  { id: "w04", tier: "deep", tag: "回避", when: "sunday", text: "这周你绕开了哪件本该面对的事？" },
  { id: "w05", tier: "mid", tag: "事件", when: "monthEnd", text: "这个月翻篇前，哪件事值得记下来？" },
  { id: "w06", tier: "deep", tag: "决策", when: "monthEnd", text: "这个月你做的最重要的一个选择是什么？下个月要修正吗？" },
  { id: "w07", tier: "deep", tag: "事件", when: "yearEnd", text: "这一年，你在哪件事上变成了另一个人？" },
  { id: "w08", tier: "mid", tag: "想象", when: "yearEnd", text: "明年今天，你希望自己正在为什么事忙碌？" },
];

/// A question shown this recently is not fresh.
export const FreshAfterMs = 720 * 60 * 60 * 1000;

/// Whether a day rule holds on a local date.
export function dayRuleHolds(rule: DayRule, day: Date): boolean {
  switch (rule) {
    case "monday":
      return day.getDay() === 1;
    case "sunday":
      return day.getDay() === 0;
    case "monthEnd":
      return new Date(day.getFullYear(), day.getMonth(), day.getDate() + 1).getMonth() !== day.getMonth();
    case "yearEnd":
      return day.getMonth() === 11 && day.getDate() === 31;
  }
}

/// A uniform random permutation (Fisher–Yates); `random` gives [0, 1).
export function shuffle<T>(items: readonly T[], random: () => number): T[] {
  const out = [...items];
  for (let i = out.length - 1; i > 0; i--) {
    const j = Math.floor(random() * (i + 1));
    [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
}

export interface PickDeps {
  store: Store;
  now: () => Date;
  random: () => number;
  questions?: readonly IgniteQuestion[];
}

/// Chooses n questions and records them as shown now.
export function pickIgniteQuestions(n: number, deps: PickDeps): IgniteQuestion[] {
  const all = deps.questions ?? IgniteQuestions;
  const now = deps.now();
  const at = now.getTime();
  const shown = readShown(deps.store);
  const today = (q: IgniteQuestion) => !!q.when && dayRuleHolds(q.when, now);
  const fresh = all.filter((q) => (shown[q.id] === undefined || at - shown[q.id] > FreshAfterMs) && (!q.when || today(q)));
  const pool = fresh.length >= n ? fresh : all;

  const picked: IgniteQuestion[] = [];
  const takeFirst = (candidates: IgniteQuestion[]) => {
    const [first] = shuffle(candidates, deps.random);
    if (first && picked.length < n) picked.push(first);
  };
  takeFirst(pool.filter(today));
  for (const tier of ["light", "deep"] as const) {
    if (!picked.some((q) => q.tier === tier)) takeFirst(pool.filter((q) => q.tier === tier && !picked.includes(q)));
  }
  for (const q of shuffle(pool.filter((q) => !picked.includes(q)), deps.random)) {
    if (picked.length >= n) break;
    picked.push(q);
  }
  markShown(deps.store, picked.map((q) => q.id), at);
  return picked;
}
