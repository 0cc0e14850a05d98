// The client's one controller. Its operations are split by concern into a chain of classes, one
// file each, each extending the one before it: boot and lists (bootLists.ts), the live stream and
// thread loading (liveEvents.ts), sending (sending.ts), thread controls (threadControls.ts), then
// the layers of the views' areas; this last class adds the app root's view operations.
// Operations return true, false or nothing and never throw to the views: failures become toasts.

import type { ApiClient } from "../api/client";
import type { AppController, Theme } from "../app/controllerApi";
import * as viewOps from "../app/viewOps";
import type { CodeTheme } from "../prefs/prefs";
import type { Platform } from "../store/platform";
import { FilesController } from "./files";

export { REFRESH_DELAY_MS, SKILLS_FRESH_MS, SKILLS_RETRY_MS } from "./bootLists";
export { FLUSH_DELAY_MS, fileKey, type EditedFileOf, type SessionAnnouncer } from "./liveEvents";
export type { SendOptions } from "./messages";
export type { TaskAction } from "./threadItems";
export type { Continuation, DraftExtras, ImageChoice, ParsedSlash, SlashCommands, TakenDraft } from "./sending";
export type { ImageProvider, PickerName } from "./models";

export class Controller extends FilesController implements AppController {
  constructor(client: ApiClient, platform?: Platform) {
    super(client, platform);
  }

  // =============================================================================================
  // The app root's operations

  setTheme(theme: Theme): void {
    viewOps.setTheme(this, theme);
  }

  setCodeTheme(theme: CodeTheme): void {
    viewOps.setCodeTheme(this, theme);
  }

  setZoom(factor: number): void {
    viewOps.setZoom(this, factor);
  }

  zoomIn(): void {
    viewOps.zoomIn(this);
  }

  zoomOut(): void {
    viewOps.zoomOut(this);
  }

  resetZoom(): void {
    viewOps.resetZoom(this);
  }

  toggleSidebar(): void {
    viewOps.toggleSidebar(this);
  }

  setPaletteOpen(open: boolean): void {
    this.update((s) => (s.paletteOpen === open ? s : { ...s, paletteOpen: open }));
  }

  /** Shows or hides the files panel; nothing in a general chat, which has no files. */
  toggleFiles(open?: boolean): void {
    if (this.isGeneralChat()) return;
    this.setPrefs({ filesOpen: open ?? !this.state.prefs.filesOpen });
  }
}
