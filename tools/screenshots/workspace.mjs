// A small Chinese workspace to photograph the main window with.

import { mkdir, writeFile } from "node:fs/promises";
import { dirname, join } from "node:path";

export const SampleDocument = `# 雨夜读书记

夜里下了一场雨，窗外的梧桐叶被打得噼啪作响。我把台灯拧到最暗，翻开那本搁了半年的《城南旧事》。

林海音写北京城南的胡同，写惠安馆的疯子、偷东西的年轻人、宋妈和她失散的孩子。每一个故事都在结尾处轻轻合上，像是有人把门带上，却没有上锁。

## 关于“离别”

书里反复出现的，其实只有一件事：离别。英子每长大一点，身边就少一个人。作者从不渲染悲伤，只是把那一刻写得很慢——慢到读者自己替她难过。

> 爸爸的花儿落了，我也不再是小孩子。

这一句我读了三遍。它既是结尾，也是开头：童年结束的那一天，人才真正开始记得童年。
`;

const files = {
  "雨夜读书记.md": SampleDocument,
  "写作计划.md": "# 写作计划\n\n- 每周两篇长文\n",
  "素材清单.txt": "城南旧事\n",
  "草稿/开篇的三种写法.md": "# 开篇\n",
  "草稿/人物小传.md": "# 人物\n",
  "草稿/旧稿/第一版.md": "# 第一版\n",
  "读书笔记/城南旧事.md": "# 城南旧事\n",
  "读书笔记/呼兰河传.md": "# 呼兰河传\n",
  "journal/2024-05-01.md": "今天开始写日记。\n",
};

export async function makeSampleWorkspace(root) {
  for (const [rel, text] of Object.entries(files)) {
    const path = join(root, rel);
    await mkdir(dirname(path), { recursive: true });
    await writeFile(path, text);
  }
  return root;
}
