// The controller's boot and lists: the environment probe, the project and session lists with
// coalesced refreshes, discovery, and the loaders of models, title settings, provider statuses, plan
// usage and skills that boot and the stream call.

import { errorMessage } from "../api/errors";
import type { ApprovalMode, Environment, ProviderId, ReasoningEffort, Session } from "../api/types";
import { agentInView, providerOfSession } from "../catalog/catalog";
import { asRecord } from "../fold/values";
import { ControllerCore } from "../store/controllerCore";
import { hashToRoute } from "../store/routes";
import type { AppState, PlanUsage, ProviderStatus, SkillsState } from "../store/state";

/** Delay of a scheduled list refresh; later requests within it are absorbed. */
export const REFRESH_DELAY_MS = 150;
/** Skills are fresh this long after a successful load, and after a failed one. */
export const SKILLS_FRESH_MS = 60_000;
export const SKILLS_RETRY_MS = 10_000;

export abstract class BootListsController extends ControllerCore {
  protected refreshing: Promise<void> | null = null;
  protected refreshQueued = false;
  protected modelsRevision = 0;
  /** The model list's load on its way, if any. */
  private modelsLoading: Promise<void> | null = null;
  protected titleSettingsRev = 0;
  protected providerStatusRequest: Promise<boolean> | null = null;
  protected providerStatusQueued: Promise<boolean> | null = null;
  protected skillLoads = new Map<string, Promise<void>>();

  // =============================================================================================
  // Boot

  override async boot(refresh = false): Promise<void> {
    this.update((s) => (s.boot === "loading" && s.bootError === null ? s : { ...s, boot: "loading", bootError: null }));
    await this.preferences.adoptServerCopy();
    let env: Environment;
    try {
      env = await this.client.probeEnvironment(refresh);
      this.update((s) => ({ ...s, env }));
      if (!env.museFound && !env.multiProvider) {
        this.update((s) => ({ ...s, boot: "ready" }));
        return;
      }
      await this.refresh();
      this.update((s) => ({ ...s, boot: "ready" }));
      this.applyRoute(hashToRoute(this.platform.readHash()), false);
    } catch (error) {
      this.update((s) => ({ ...s, boot: "error", bootError: errorMessage(error) }));
      return;
    }
    if (env.museFound && !env.multiProvider) void this.discoverAll(true);
    void this.loadModels();
    void this.loadTitleSettings();
    void this.loadPlanUsage();
    void this.loadProviderStatuses();
  }

  retryBoot(): Promise<void> {
    return this.boot(true);
  }

  // =============================================================================================
  // Lists

  /** Reloads the lists; while a load runs, any number of calls give exactly one more load. */
  refresh(): Promise<void> {
    return this.reloadLists().catch((error: unknown) => {
      if (this.state.boot !== "ready") throw error;
    });
  }

  /** The load behind `refresh`, whose failure reaches the caller also after boot. */
  private reloadLists(): Promise<void> {
    if (this.refreshing !== null) {
      this.refreshQueued = true;
      return this.refreshing;
    }
    const run = this.loadLists();
    this.refreshing = run;
    // settles the bookkeeping before any caller goes on
    run.then(
      () => this.refreshDone(),
      () => this.refreshDone(),
    );
    return run;
  }

  private refreshDone(): void {
    this.refreshing = null;
    if (this.refreshQueued) {
      this.refreshQueued = false;
      void this.refresh().catch(() => {
        // a failed load before boot finished is reported by boot's own load
      });
    }
  }

  async loadLists(): Promise<void> {
    const [projects, sessions] = await Promise.all([this.client.listProjects(), this.client.listSessions()]);
    const byId: Record<string, Session> = {};
    for (const session of sessions) byId[session.sessionId] = session;
    this.update((s) => ({ ...s, projects, sessions: byId, sessionsLoaded: true }));
  }

  scheduleRefresh(): void {
    if (this.refreshHandle !== null) return;
    this.refreshHandle = this.platform.schedule(() => {
      this.refreshHandle = null;
      void this.refresh().catch(() => {});
    }, REFRESH_DELAY_MS);
  }

  async discoverAll(quiet = false): Promise<void> {
    if (this.state.discovering) return;
    this.update((s) => ({ ...s, discovering: true }));
    try {
      await this.client.discover();
      await this.reloadLists();
      if (!quiet) this.toast("success", "Threads refreshed");
    } catch (error) {
      const agent = agentInView(this.routedThread());
      if (!quiet) this.toast("error", `Could not refresh threads from ${agent}`, errorMessage(error));
    } finally {
      this.update((s) => ({ ...s, discovering: false }));
    }
  }

  /** The open thread's session id, or undefined. */
  protected routedThread(): string | undefined {
    const route = this.state.route;
    return route.kind === "thread" ? route.sessionId : undefined;
  }

  // =============================================================================================
  // Models, title settings, provider statuses, plan usage

  defaultEffortFor(provider: ProviderId): ReasoningEffort | null {
    const { providerEfforts, provider: current, effort } = this.state.prefs;
    if (Object.prototype.hasOwnProperty.call(providerEfforts, provider)) return providerEfforts[provider] ?? null;
    return provider === current ? effort : null;
  }

  defaultModeFor(provider: ProviderId): ApprovalMode {
    const { providerModes, provider: current, defaultMode } = this.state.prefs;
    const saved = providerModes[provider];
    if (saved) return saved;
    return provider === current ? defaultMode : "onRequest";
  }

  override reloadModels(): void {
    void this.loadModels();
  }

  loadModels(): Promise<void> {
    const revision = ++this.modelsRevision;
    const run = this.fetchModels(revision);
    this.modelsLoading = run;
    void run.finally(() => {
      if (this.modelsRevision === revision) this.modelsLoading = null;
    });
    return run;
  }

  /** Resolves once the model list of the current page has arrived (or failed to). */
  protected async modelsSettled(): Promise<void> {
    while (this.modelsLoading !== null) await this.modelsLoading;
  }

  private async fetchModels(revision: number): Promise<void> {
    const { route, sessions, prefs } = this.state;
    const threadId = route.kind === "thread" ? route.sessionId : null;
    const image = route.kind === "image" || (threadId !== null && sessions[threadId]?.mode === "image");
    const provider = threadId !== null ? providerOfSession(threadId) : route.kind === "image" ? prefs.imageProvider : prefs.provider;
    this.update((s) => (s.models.length === 0 && s.modelsError === null ? s : { ...s, models: [], modelsError: null }));
    let models: AppState["models"] = [];
    let modelsError: string | null = null;
    try {
      models = await this.client.listModels(threadId, threadId === null ? provider : null, image);
    } catch (error) {
      models = [];
      modelsError = errorMessage(error);
    }
    if (this.modelsRevision !== revision) return;
    this.update((s) => (s.models.length === 0 && models.length === 0 && s.modelsError === modelsError ? s : { ...s, models, modelsError }));
  }

  override async loadTitleSettings(): Promise<void> {
    const revision = ++this.titleSettingsRev;
    try {
      const settings = await this.client.getTitleSettings();
      if (this.titleSettingsRev === revision) this.update((s) => ({ ...s, titleSettings: settings }));
    } catch {
      // the settings stay as they were
    }
  }

  loadProviderStatuses(refresh = false): Promise<boolean> {
    if (this.providerStatusRequest !== null) {
      if (!refresh) return this.providerStatusRequest;
      this.providerStatusQueued ??= this.providerStatusRequest.then(() => {
        this.providerStatusQueued = null;
        return this.loadProviderStatuses(true);
      });
      return this.providerStatusQueued;
    }
    const request = this.client.listProviders(refresh).then(
      (providers) => {
        this.update((s) => ({ ...s, providerStatuses: providers as ProviderStatus[] }));
        return true;
      },
      () => {
        if (refresh) {
          this.toast("info", "Provider status unavailable", "Could not refresh. Existing allowance readings may be out of date.");
        }
        return false;
      },
    );
    const held = request.finally(() => {
      if (this.providerStatusRequest === held) this.providerStatusRequest = null;
    });
    this.providerStatusRequest = held;
    return held;
  }

  async loadPlanUsage(): Promise<void> {
    try {
      const usage = asRecord(await this.client.planUsage());
      if (usage && typeof usage.observedAtMs === "number") this.takePlanUsage(usage as PlanUsage);
    } catch {
      // a reading comes with the next plan-usage message
    }
  }

  takePlanUsage(usage: PlanUsage): void {
    this.update((s) => (s.planUsage !== null && s.planUsage.observedAtMs > usage.observedAtMs ? s : { ...s, planUsage: usage }));
  }

  // =============================================================================================
  // Skills (the list the slash menu and the "skill/changed" notification use)

  private routeProvider(): ProviderId {
    const id = this.routedThread();
    return id !== undefined ? providerOfSession(id) : this.state.prefs.provider;
  }

  /** The open thread's session id when its session works in that folder. */
  skillSession(cwd: string): string | undefined {
    const id = this.routedThread();
    return id !== undefined && this.state.sessions[id]?.cwd === cwd ? id : undefined;
  }

  loadSkills(cwd: string): Promise<void> {
    if (this.routeProvider() !== "muse") return Promise.resolve();
    const running = this.skillLoads.get(cwd);
    if (running) return running;
    const state = this.state.skills[cwd];
    if (state && state.loadedAt) {
      const fresh = state.status === "ready" ? SKILLS_FRESH_MS : SKILLS_RETRY_MS;
      if (this.platform.now() - state.loadedAt < fresh) return Promise.resolve();
    }
    const load = this.fetchSkills(cwd, state).finally(() => this.skillLoads.delete(cwd));
    this.skillLoads.set(cwd, load);
    return load;
  }

  async fetchSkills(cwd: string, previous: SkillsState | undefined): Promise<void> {
    const skills = previous?.skills ?? [];
    this.setSkills(cwd, { status: "loading", skills, error: null, loadedAt: previous?.loadedAt ?? 0 });
    try {
      const reply = asRecord(await this.client.listSkills(cwd, this.skillSession(cwd)));
      const error = typeof reply?.error === "string" && reply.error ? reply.error : null;
      const list = Array.isArray(reply?.skills) ? (reply.skills as unknown[]) : [];
      this.setSkills(cwd, { status: error ? "error" : "ready", skills: list, error, loadedAt: this.platform.now() });
    } catch (error) {
      this.setSkills(cwd, { status: "error", skills, error: errorMessage(error), loadedAt: this.platform.now() });
    }
  }

  setSkills(cwd: string, skills: SkillsState): void {
    this.update((s) => ({ ...s, skills: { ...s.skills, [cwd]: skills } }));
  }

  async refreshSkillsFor(sessionId: string): Promise<void> {
    const cwd = this.state.sessions[sessionId]?.cwd;
    if (!cwd) return;
    const state = this.state.skills[cwd];
    if (state === undefined) return;
    this.setSkills(cwd, { ...state, loadedAt: 0 });
    await this.loadSkills(cwd);
  }
}
