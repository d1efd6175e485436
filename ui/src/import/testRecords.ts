// Records the import tests share.
import type { ExtractedCharacter } from './types';

/** A character as the analysis gives it: the fields it reads from a manuscript, not every one an import may
 * write; `extra` wins. */
export const character = (name: string, extra: Partial<ExtractedCharacter> = {}) =>
  ({
    name,
    aliases: [],
    role: 'minor',
    description: '',
    personality: '',
    appearance: '',
    mentions: 1,
    ...extra,
  }) as ExtractedCharacter;
