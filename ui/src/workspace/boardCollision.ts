// What a dragged card or column is over on the board.
import { closestCenter, pointerWithin, type ClientRect, type CollisionDetection } from '@dnd-kit/core';
import type { DropTarget } from './dropOutcome';

/** A draggable's or droppable's id, "scene:…", "chapter:…" or "zone:…", as the target it names. */
export function parseId(id: string | number): DropTarget | null {
  const [type, ...rest] = String(id).split(':');
  const value = rest.join(':');
  if (type === 'scene' || type === 'chapter' || type === 'zone') return { type, id: value };
  return null;
}

const outside = (point: { x: number; y: number }, rect: ClientRect) =>
  point.x < rect.left || point.x > rect.right || point.y < rect.top || point.y > rect.bottom;

/**
 * Chapters are dropped on chapters only; scenes on scenes and drop zones, the one under the pointer first.
 * `boardRect` gives the board's visible area: a pointer outside it (over the sidebar, a panel or a column
 * scrolled behind one) drops on nothing.
 */
export function boardCollision(boardRect: () => ClientRect | null): CollisionDetection {
  return (args) => {
    const dragging = parseId(args.active.id)?.type;
    const droppableContainers = args.droppableContainers.filter((container) => {
      const type = parseId(container.id)?.type;
      return dragging === 'chapter' ? type === 'chapter' : type !== 'chapter';
    });
    // The keyboard has no pointer: it takes the closest target.
    if (!args.pointerCoordinates) return closestCenter({ ...args, droppableContainers });
    const board = boardRect();
    if (board && outside(args.pointerCoordinates, board)) return [];
    const within = pointerWithin({ ...args, droppableContainers });
    if (within.length > 0 || dragging === 'chapter') return within;
    // Between the cards of a column, the column itself.
    return pointerWithin({ ...args, droppableContainers: args.droppableContainers.filter((container) => parseId(container.id)?.type === 'chapter') });
  };
}
