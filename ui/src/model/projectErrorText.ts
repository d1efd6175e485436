// The author's text of a failed project command.
import { errorMessage } from '../ipc';

/** Newer-schema and missing-file failures get words the home's error banner acts on. */
export function projectErrorText(error: unknown): string {
  const message = errorMessage(error);
  const type = error && typeof error === 'object' && 'type' in error ? (error as { type: unknown }).type : null;
  if (type === 'newer_schema') {
    return `This project was saved by a newer version of Pagora. Update Pagora to open it. (${message})`;
  }
  if (type === 'not_found' && message.startsWith('Project not found at path:')) {
    return `The project file could not be found. (${message})`;
  }
  return message;
}
