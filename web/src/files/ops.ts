import type { FilesController } from "../controller/files";
import { useController, type ControllerLike } from "../store/react";

/** What the files panel's views call on the controller. */
export type FilesOps = ControllerLike & { toggleFiles(open?: boolean): void } &
  Pick<
    FilesController,
    | "setFilesWidth"
    | "openFile"
    | "showFileTree"
    | "activateFile"
    | "closeFile"
    | "setFileDraft"
    | "saveFile"
    | "toggleTreeFolder"
    | "listFiles"
    | "readFile"
    | "searchFiles"
    | "fileUrl"
    | "openFileExternally"
    | "bumpFileVersion"
  >;

export function useFilesController(): FilesOps {
  return useController<FilesOps>();
}
