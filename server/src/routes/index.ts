import type { RouteModule } from "../context.ts";
import type { AuthSessions } from "../auth.ts";
import { authRoutes } from "./auth.ts";
import { eventRoutes } from "./events.ts";
import { envRoutes } from "./env.ts";
import { projectRoutes } from "./projects.ts";
import { sessionRoutes } from "./sessions.ts";
import { turnRoutes } from "./turns.ts";
import { providerRoutes } from "./providers.ts";
import { settingsRoutes } from "./settings.ts";
import { filesAreaRoutes } from "./files-area.ts";

// The one registration list of route modules, one module per area. Add a module by importing it
// and appending it to the list; the order only matters for identical paths.
export function routeModules(authSessions: AuthSessions): RouteModule[] {
  return [
    authRoutes(authSessions),
    eventRoutes,
    envRoutes,
    projectRoutes,
    sessionRoutes,
    turnRoutes,
    providerRoutes,
    settingsRoutes,
    ...filesAreaRoutes,
    // more areas below
  ];
}
