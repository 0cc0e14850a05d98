import type { RouteModule } from "../context.ts";
import { fileRoutes } from "./files.ts";
import { folderRoutes } from "./folders.ts";
import { cloneRoutes } from "./clone.ts";
import { shellRoutes } from "./shell.ts";
import { attachmentRoutes } from "./attachments.ts";
import { usageRoutes } from "./usage.ts";
import { skillRoutes } from "./skills.ts";
import { outputRoutes } from "./output.ts";
import { controlRoutes } from "./controls.ts";

// The files-and-tools area: project files, folders, clone, shell runs, attachments, usage,
// skills, tool output pages, and the agent controls.
export const filesAreaRoutes: RouteModule[] = [
  fileRoutes,
  folderRoutes,
  cloneRoutes,
  shellRoutes,
  attachmentRoutes,
  usageRoutes,
  skillRoutes,
  outputRoutes,
  controlRoutes,
];
