// The controller's desktop notifications and updates: the notifier and its announcer, the
// permission request, and the update manager when an updater is attached.

import { NotificationAnnouncer, sessionAnnouncer } from "../desktop/announcer";
import type { Notifier } from "../desktop/notifier";
import { UpdateManager } from "../desktop/updates";
import type { UpdateState, Updater } from "../desktop/updates";
import { ThreadControlsController } from "./threadControls";

export abstract class NotificationsController extends ThreadControlsController {
  protected notifier: Notifier | null = null;
  protected updateManager: UpdateManager | null = null;
  private started = false;

  /** Keeps the notifier and announces session changes through it. */
  attachNotifier(notifier: Notifier): void {
    this.notifier = notifier;
    const announcer = new NotificationAnnouncer(
      notifier,
      () => ({ enabled: this.state.prefs.notifications, focused: this.platform.focused() }),
      () => this.platform.now(),
    );
    this.attachAnnouncer(sessionAnnouncer(announcer));
  }

  /** Asks for permission to notify and switches notifications on only when it is granted. */
  async askToNotify(): Promise<boolean> {
    let permission = "denied";
    try {
      if (this.notifier) permission = await this.notifier.request();
    } catch {
      permission = "denied";
    }
    if (permission !== "granted") {
      this.toast("info", "Notifications are off", "Your browser or system refused them, so nothing will be raised.");
      return false;
    }
    this.setPrefs({ notifications: true });
    return true;
  }

  attachUpdater(updater: Updater): void {
    this.updateManager?.stop();
    const manager = new UpdateManager(
      updater,
      () => ({ autoUpdate: this.state.prefs.autoUpdate, paused: this.state.prefs.updatesPaused }),
      (next) => this.publishUpdates(next),
    );
    this.updateManager = manager;
    this.update((s) => ({ ...s, updates: manager.current() }));
    if (this.started) manager.start();
  }

  private publishUpdates(next: UpdateState): void {
    const before = this.state.updates as UpdateState | null;
    this.update((s) => ({ ...s, updates: next }));
    if (next.status !== "ready" || before?.status === "ready") return;
    const { autoUpdate, updatesPaused } = this.state.prefs;
    this.toast(
      "info",
      `Varquel ${next.update?.version ?? ""} is ready`,
      autoUpdate && !updatesPaused ? "It installs when you close Varquel." : "Restart Varquel to install it.",
      { label: "Restart now", run: () => void this.restartToUpdate() },
    );
  }

  override start(): () => void {
    const stop = super.start();
    this.started = true;
    this.updateManager?.start();
    return () => {
      this.started = false;
      this.updateManager?.stop();
      stop();
    };
  }

  async checkForUpdates(): Promise<void> {
    await this.updateManager?.check(true);
  }

  async downloadUpdate(): Promise<void> {
    await this.updateManager?.download();
  }

  async restartToUpdate(): Promise<void> {
    await this.updateManager?.restart();
  }

  setAutoUpdate(on: boolean): void {
    this.setPrefs({ autoUpdate: on });
    if (on && !this.state.prefs.updatesPaused) void this.updateManager?.download();
  }

  setUpdatesPaused(paused: boolean): void {
    this.setPrefs({ updatesPaused: paused });
    if (!paused) void this.updateManager?.check();
  }
}
