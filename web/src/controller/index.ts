// The controller the app root constructs.

import type { ApiClient } from "../api/client";
import type { Platform } from "../store/platform";
import { editedFileOf } from "../thread/links/editedFile";
import { Controller } from "./Controller";

export { Controller, fileKey, FLUSH_DELAY_MS, REFRESH_DELAY_MS } from "./Controller";
export type {
  Continuation,
  DraftExtras,
  EditedFileOf,
  ImageProvider,
  PickerName,
  ImageChoice,
  ParsedSlash,
  SendOptions,
  SessionAnnouncer,
  SlashCommands,
  TakenDraft,
  TaskAction,
} from "./Controller";
export { useDraftHandoff } from "./useDraftHandoff";

export function createController(client: ApiClient, platform?: Platform): Controller {
  const controller = new Controller(client, platform);
  controller.attachEditedFiles(editedFileOf);
  return controller;
}
