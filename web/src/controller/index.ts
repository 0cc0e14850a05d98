// The controller the app root constructs.

import type { ApiClient } from "../api/client";
import type { Platform } from "../store/platform";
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
} from "./Controller";
export { useDraftHandoff } from "./useDraftHandoff";

export function createController(client: ApiClient, platform?: Platform): Controller {
  return new Controller(client, platform);
}
