/// The update flow's own texts.

export const NoUpdate = "没有可用的更新";
export const CannotConnect = "检查更新失败：无法连接更新服务器（可能是本机离线或网络不可达）。";
export const SignatureFailed = "更新校验失败：更新包签名验证未通过，已中止安装。";
export const NoWritePermission = "更新失败：没有写入应用目录的权限。请到下载页手动安装最新版：";
export const FailedPrefix = "更新失败：";
export const FailedManualInstall = "。也可到下载页手动安装：";
export const RelaunchFailed = "重启应用失败：";
export const RelaunchByHand = "。新版本已经安装，请手动关闭并重新打开墨笺Quillbox。";
/// The shell's message for a program the system's package manager owns
/// names the way to update; it is shown as it stands.
export const PackageManagerWord = "软件包管理器";

export const UpdateFound = "发现新版本 ";
export const UpdateNow = "立即更新";
export const Downloading = "正在下载 ";
export const Relaunch = "重启应用";
