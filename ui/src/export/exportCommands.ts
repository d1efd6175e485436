// The export's back-end calls.
import * as calls from '../ipc/calls';

export const writeExportFile = (path: string, contents: number[] | Uint8Array) =>
  calls.writeExportFile({ path, contents: Array.isArray(contents) ? contents : Array.from(contents) });

