/// The update flow's own texts.

export const NoUpdate = "没有可用的更新";
export const CannotConnect = "检查更新失败：无法连接更新服务器（可能是本机离线或网络不可达）。";
export const SignatureFailed = "更新校验失败：更新包签名验证未通过，已中止安装。";
export const NoWritePermission = "更新失败：没有写入应用目录的权限。请到下载页手动安装最新版：";
export const FailedPrefix = "更新失败：";
export const FailedManualInstall = "。也可到下载页手动安装：";
