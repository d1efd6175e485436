// File names proposed in the save dialogs, made from a project's name.

/** The name with the characters that file systems refuse replaced by "_"; "Untitled" when nothing is left. */
export function safeFileName(name: string): string {
  const safe = name.replace(/[/\\:*?"<>|]/g, '_').trim();
  return safe === '' ? 'Untitled' : safe;
}

export function projectFileName(name: string): string {
  return `${safeFileName(name)}.pagora`;
}

/** "{safe}-backup-YYYY-MM-DD.pagora" with the date in UTC. */
export function backupFileName(name: string, now: Date = new Date()): string {
  return `${safeFileName(name)}-backup-${now.toISOString().slice(0, 10)}.pagora`;
}
