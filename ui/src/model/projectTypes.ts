// Project records as the project commands answer them.

export interface ProjectInfo {
  project_id: string;
  name: string;
  working_directory: string;
  pagora_file_path?: string | null;
  schema_version: number;
  app_version: string;
  created: string;
  last_modified: string;
}

/** A project of the recent list, as the page shows it. */
export interface RecentProject {
  project_id: string;
  name: string;
  pagora_file_path: string | null;
  working_directory: string;
  last_opened: string;
  was_open_on_quit: boolean;
}
