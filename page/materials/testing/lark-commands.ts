/// <reference types="node" />
/// The two Lark commands as the page sees them, for module tests: they run a
/// `lark-cli` found on PATH with the commands' own command lines and turn its
/// envelope into a result or a rejection string. The shell's own versions
/// also map sign-in problems and cut long texts; these keep to the basics.

import { execFile } from "node:child_process";

function larkCli(args: string[], env: NodeJS.ProcessEnv): Promise<{ ok?: unknown; data?: any; error?: unknown; message?: unknown }> {
  return new Promise((resolve, reject) => {
    execFile("lark-cli", args, { env }, (error, stdout, stderr) => {
      if (error && (error as NodeJS.ErrnoException).code === "ENOENT") return reject("未检测到 lark-cli，请先安装并完成 lark-cli auth login");
      try {
        resolve(JSON.parse(stdout.trim()));
      } catch {
        reject("读取飞书文档失败：lark-cli 输出无法解析：" + stderr);
      }
    });
  });
}

function failure(envelope: { error?: unknown; message?: unknown }): string {
  return "读取飞书文档失败：" + JSON.stringify(envelope.error ?? envelope.message ?? "");
}

async function fetchDoc(ref: string, env: NodeJS.ProcessEnv): Promise<string> {
  const envelope = await larkCli(["docs", "+fetch", "--api-version", "v2", "--doc", ref, "--doc-format", "markdown", "--format", "json"], env);
  if (envelope.ok !== true) throw failure(envelope);
  const content = envelope.data?.document?.content;
  if (typeof content !== "string") throw "lark-cli 返回成功但缺少文档内容";
  return content;
}

async function folderDigest(url: string, env: NodeJS.ProcessEnv): Promise<string> {
  const token = /\/drive\/folder\/([^?#/]+)/.exec(url)?.[1];
  if (!token) throw "无法从链接提取文件夹 token：" + url;
  const envelope = await larkCli(["drive", "files", "list", "--params", JSON.stringify({ folder_token: token })], env);
  if (envelope.ok !== true) throw failure(envelope);
  const sections: string[] = [];
  for (const file of envelope.data?.files ?? []) {
    if (file.type === "docx") sections.push(`#### 文档：${file.name}\n${await fetchDoc(file.token, env)}`);
  }
  return sections.join("\n\n") || "（文件夹为空或没有可读取的文档）";
}

/// An `invoke` for the Lark commands, with `lark-cli` looked up on the given PATH.
export function larkInvoke(env: NodeJS.ProcessEnv) {
  const calls: [string, Record<string, unknown>][] = [];
  const invoke = async (command: string, args: Record<string, unknown>): Promise<unknown> => {
    calls.push([command, args]);
    if (command === "read_lark_doc") return fetchDoc(String(args.url), env);
    if (command === "read_lark_folder") return folderDigest(String(args.url), env);
    throw `unknown command ${command}`;
  };
  return { invoke, calls };
}
