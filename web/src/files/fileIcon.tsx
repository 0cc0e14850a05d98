import { File, FileCode, FileHeadphone, FileImage, FilePlay, FileText, FileType, type LucideIcon } from "lucide-react";
import { fileIconName, type FileIconName } from "./fileKinds";

const icons: Record<FileIconName, LucideIcon> = {
  "file-text": FileText,
  "file-image": FileImage,
  "file-play": FilePlay,
  "file-headphone": FileHeadphone,
  "file-type": FileType,
  "file-code": FileCode,
  file: File,
};

/** The 14 px line icon of a file by its name. */
export function fileIcon(name: string, size = 14) {
  const Icon = icons[fileIconName(name)];
  return <Icon size={size} aria-hidden className="shrink-0 text-muted" />;
}
