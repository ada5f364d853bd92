/// The materials panel's texts.

export const NeedsPath = "先保存文档才能挂素材。";
export const Empty = "把年报、访谈、报道粘到这里——评审和调研会优先依据它们，而不是模型的记忆。";
export const Local = "本地";
export const Lark = "飞书";
export const Delete = "删除";
export const TitlePlaceholder = "素材标题";
export const SourcePlaceholder = "网址（支持飞书文档链接），或本地文件/文件夹路径";
export const BodyPlaceholder = "正文（粘贴年报、访谈、报道原文……）";
export const Save = "保存";
export const Cancel = "取消";
export const New = "新建素材";
export const sourceNotOpened = (source: string) => `无法打开素材来源：${source}\n只打开 http(s) 网址和本机上存在的文件或文件夹。`;

export const TabLabel = "素材";
export const SaveMaterialFailed = "保存素材失败：";
export const DeleteMaterialFailed = "删除素材失败：";
