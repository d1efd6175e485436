// Records the unit tests share.
import type { ProjectInfo } from '../model/projectTypes';

/** An open project without a file ("p1"); `changes` win. */
export function testProject(changes: Partial<ProjectInfo> = {}): ProjectInfo {
  return {
    project_id: 'p1',
    name: 'Tidewater',
    working_directory: '/w',
    pagora_file_path: null,
    schema_version: 7,
    app_version: '1.0.1',
    created: '',
    last_modified: '',
    ...changes,
  };
}
