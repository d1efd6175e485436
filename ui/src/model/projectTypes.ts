// Project records as the project commands answer them.
import type { ProjectInfo, RecentProject } from '../ipc/calls';

/** The records as the back end describes them. */
export type { ProjectInfo, RecentProject };
