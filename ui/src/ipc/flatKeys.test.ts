import { describe, expect, it } from 'vitest';
import { flatKeys } from './flatKeys';

describe('a record as flat keys', () => {
  it('names each field as the back end reads it and keeps its value', () => {
    expect(flatKeys({ name: 'Ada', outline_notes: 'dry', arc_notes: '', parent_id: null, requires_resolution: true, item_2_id: 'x' })).toEqual({
      name: 'Ada',
      outlineNotes: 'dry',
      arcNotes: '',
      parentId: null,
      requiresResolution: true,
      item2Id: 'x',
    });
  });
});
