import { useController } from "../store/react";
import type { AppController } from "./controllerApi";

/** The controller with the operations the app root uses. */
export function useAppController(): AppController {
  return useController<AppController>();
}
