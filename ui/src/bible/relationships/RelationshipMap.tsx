// The network map: one circle per related character, one line per relationship, laid out once and then kept.
// One component: the drawing, its zoom, the dragged circle and the menus share the laid-out positions.
import { drag } from 'd3-drag';
import { select, type Selection } from 'd3-selection';
import { zoom, zoomIdentity, zoomTransform, type ZoomBehavior } from 'd3-zoom';
import { useEffect, useRef, useState } from 'react';
import { ConfirmDialog } from '../../base/ConfirmDialog';
import { isDirectionalRelationshipType, relationshipTypeColor, relationshipTypeInfo, RELATIONSHIP_TYPES } from '../relationshipTypes';
import {
  bundleSlots,
  drawnCharacters,
  fitTransform,
  focusGroup,
  forceLayout,
  idPart,
  mapLabel,
  nodeRadius,
  slotLine,
  type BundleSlot,
  type MapCharacter,
  type Point,
} from './mapGeometry';
import type { PhaseMap } from './phaseMap';
import type { NodePosition, Relationship } from './records';

export interface RelationshipMapProps {
  characters: MapCharacter[];
  relationships: Relationship[];
  positions: NodePosition[];
  focusedId: string | null;
  phaseMap: PhaseMap | null;
  imageUrls: Map<string, string>;
  onNodeClick(id: string | null): void;
  onEdgeClick(relationship: Relationship): void;
  onPositionSaved(id: string, x: number, y: number): void;
  onPositionsSaved(positions: NodePosition[]): void;
}

type Svg = Selection<SVGSVGElement, unknown, null, undefined>;

const FIT_ANIMATION_MS = 500;

/** The line's shown type and text: its phase map entry's when there is one, else the relationship's own. */
function shown(relationship: Relationship, phaseMap: PhaseMap | null) {
  const entry = phaseMap?.get(relationship.id);
  const type = entry?.type ?? relationship.type;
  const text = entry ? entry.label || entry.type : relationship.label || relationship.type;
  const oneWay = entry ? isDirectionalRelationshipType(entry.type) : !relationship.bidirectional;
  return { type, text, oneWay, hasEntry: entry !== undefined };
}

export function RelationshipMap(props: RelationshipMapProps) {
  const containerRef = useRef<HTMLDivElement>(null);
  const svgRef = useRef<SVGSVGElement>(null);
  const cache = useRef(new Map<string, Point>());
  const laidOut = useRef(false);
  const latest = useRef(props);
  latest.current = props;
  const zoomRef = useRef<ZoomBehavior<SVGSVGElement, unknown> | null>(null);
  const [size, setSize] = useState({ width: 0, height: 0 });
  const [arranging, setArranging] = useState(false);
  const [tooltip, setTooltip] = useState<{ x: number; y: number; text: string } | null>(null);

  // Stored positions join the cache once; later changes of the stored list never move a cached node.
  for (const position of props.positions) {
    if (!cache.current.has(position.character_id)) cache.current.set(position.character_id, { x: position.x, y: position.y });
  }

  useEffect(() => {
    const container = containerRef.current!;
    const measure = () => setSize({ width: container.clientWidth, height: container.clientHeight });
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(container);
    return () => observer.disconnect();
  }, []);

  useEffect(() => {
    const svg = select(svgRef.current!) as Svg;
    const behaviour = zoom<SVGSVGElement, unknown>()
      .scaleExtent([0.2, 4])
      .on('zoom', (event) => svg.select('g.map-layer').attr('transform', event.transform.toString()));
    svg.call(behaviour).on('dblclick.zoom', null);
    svg.on('click', (event: MouseEvent) => {
      if (event.target === svgRef.current) latest.current.onNodeClick(null);
    });
    zoomRef.current = behaviour;
    return () => {
      svg.on('.zoom', null).on('click', null);
    };
  }, []);

  const radiusOf = (id: string) => nodeRadius(latest.current.characters.find((c) => c.id === id)?.role ?? 'supporting');

  const applyTransform = (animate: boolean) => {
    const svg = select(svgRef.current!) as Svg;
    const behaviour = zoomRef.current;
    const points = [...cache.current].map(([id, point]) => ({ ...point, radius: radiusOf(id) }));
    const target = fitTransform(points, containerRef.current!.clientWidth, containerRef.current!.clientHeight);
    if (!behaviour || !target) return;
    const to = zoomIdentity.translate(target.x, target.y).scale(target.k);
    if (!animate) {
      svg.call(behaviour.transform, to);
      return;
    }
    const start = zoomTransform(svgRef.current!);
    const began = performance.now();
    const step = (now: number) => {
      const t = Math.min(1, (now - began) / FIT_ANIMATION_MS);
      const ease = t < 0.5 ? 4 * t * t * t : 1 - Math.pow(-2 * t + 2, 3) / 2;
      const mix = (a: number, b: number) => a + (b - a) * ease;
      svg.call(behaviour.transform, zoomIdentity.translate(mix(start.x, to.x), mix(start.y, to.y)).scale(mix(start.k, to.k)));
      if (t < 1) requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  };

  // Places new characters, draws, and fits the first time.
  useEffect(() => {
    if (size.width === 0 || size.height === 0) return;
    const { characters, relationships } = latest.current;
    const drawn = drawnCharacters(characters, relationships);
    const svg = select(svgRef.current!) as Svg;
    svg.attr('viewBox', `0 0 ${size.width} ${size.height}`);
    if (drawn.length === 0) {
      svg.selectAll('g.map-edges > *, g.map-edge-labels > *, g.map-nodes > *').remove();
      return;
    }
    const missing = drawn.filter((c) => !cache.current.has(c.id));
    if (missing.length > 0) {
      const placed = forceLayout(drawn, relationships, size.width, size.height, new Map(cache.current));
      for (const character of missing) cache.current.set(character.id, placed.get(character.id)!);
      latest.current.onPositionsSaved(missing.map((c) => ({ character_id: c.id, ...cache.current.get(c.id)!, pinned: false })));
    }
    draw();
    if (!laidOut.current) {
      laidOut.current = true;
      requestAnimationFrame(() => applyTransform(false));
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [size.width, size.height, props.characters, props.relationships, props.phaseMap, props.focusedId, props.imageUrls]);

  const slotPoints = (slot: BundleSlot) =>
    slotLine(slot, cache.current.get(slot.source)!, cache.current.get(slot.target)!, radiusOf(slot.source), radiusOf(slot.target));

  /** Moves the lines and labels of every slot to the cached positions. */
  const placeLines = (only?: string) => {
    const svg = select(svgRef.current!);
    const touches = (slot: BundleSlot) => !only || slot.source === only || slot.target === only;
    svg.selectAll<SVGGElement, BundleSlot>('g.map-edge-pair').filter(touches).each(function (slot) {
      const line = slotPoints(slot);
      select(this).selectAll('line').attr('x1', line.x1).attr('y1', line.y1).attr('x2', line.x2).attr('y2', line.y2);
    });
    svg.selectAll<SVGTextElement, BundleSlot>('text.map-edge-label').filter(touches).each(function (slot) {
      const line = slotPoints(slot);
      select(this).attr('x', (line.x1 + line.x2) / 2).attr('y', (line.y1 + line.y2) / 2 - 6);
    });
  };

  function draw() {
    const { characters, relationships, phaseMap, focusedId, imageUrls } = latest.current;
    const svg = select(svgRef.current!) as Svg;
    const drawn = drawnCharacters(characters, relationships);
    const drawnIds = new Set(drawn.map((c) => c.id));
    const slots = bundleSlots(relationships.filter((r) => drawnIds.has(r.character_a_id) && drawnIds.has(r.character_b_id)));
    const group = focusedId ? focusGroup(focusedId, relationships) : null;
    const touchesFocus = (slot: BundleSlot) =>
      slot.relationship.character_a_id === focusedId || slot.relationship.character_b_id === focusedId;
    const withEntry = new Set<string>();
    for (const slot of slots) {
      if (phaseMap?.has(slot.relationship.id)) {
        withEntry.add(slot.relationship.character_a_id);
        withEntry.add(slot.relationship.character_b_id);
      }
    }
    const lineOpacity = (slot: BundleSlot) => {
      if (group) return touchesFocus(slot) ? 1 : 0.06;
      if (phaseMap && !shown(slot.relationship, phaseMap).hasEntry) return 0.08;
      return 1;
    };

    const pairs = svg
      .select('g.map-edges')
      .selectAll<SVGGElement, BundleSlot>('g.map-edge-pair')
      .data(slots, (slot) => slot.relationship.id)
      .join((enter) => {
        const pair = enter.append('g').attr('class', 'map-edge-pair map-edge-pair--new');
        pair.append('line').attr('class', 'map-edge-hit-area').attr('stroke', 'transparent').attr('stroke-width', 12);
        // The drawn line leaves the pointer to the wider click area under it.
        pair.append('line').attr('class', 'map-edge').attr('stroke-width', 2.5).attr('stroke-linecap', 'round').style('pointer-events', 'none');
        return pair;
      });
    pairs.attr('data-relationship-id', (slot) => slot.relationship.id).style('opacity', lineOpacity);
    pairs
      .select('line.map-edge')
      .attr('stroke', (slot) => relationshipTypeColor(shown(slot.relationship, phaseMap).type))
      .attr('marker-end', (slot) => {
        const state = shown(slot.relationship, phaseMap);
        return state.oneWay ? `url(#map-arrow-${relationshipTypeInfo(state.type).type})` : null;
      });
    pairs
      .select<SVGLineElement>('line.map-edge-hit-area')
      .style('pointer-events', (slot) => (!group || touchesFocus(slot) ? 'stroke' : 'none'))
      .style('cursor', 'pointer')
      .on('mouseenter', function (this: SVGLineElement, event: MouseEvent, slot) {
        select(this.parentNode as SVGGElement).select('line.map-edge').attr('stroke-width', 4);
        showTooltip(event, shown(slot.relationship, latest.current.phaseMap).text);
      })
      .on('mousemove', (event: MouseEvent, slot) => showTooltip(event, shown(slot.relationship, latest.current.phaseMap).text))
      .on('mouseleave', function (this: SVGLineElement) {
        select(this.parentNode as SVGGElement).select('line.map-edge').attr('stroke-width', 2.5);
        setTooltip(null);
      })
      .on('click', (event: MouseEvent, slot) => {
        event.stopPropagation();
        latest.current.onEdgeClick(slot.relationship);
      });

    svg
      .select('g.map-edge-labels')
      .selectAll<SVGTextElement, BundleSlot>('text.map-edge-label')
      .data(slots, (slot) => slot.relationship.id)
      .join((enter) => enter.append('text').attr('class', 'map-edge-label').attr('text-anchor', 'middle').attr('font-size', 10))
      .attr('fill', (slot) => relationshipTypeColor(shown(slot.relationship, phaseMap).type))
      .style('display', (slot) => (group && touchesFocus(slot) ? null : 'none'))
      .text((slot) => shown(slot.relationship, phaseMap).text);

    const nodes = svg
      .select('g.map-nodes')
      .selectAll<SVGGElement, MapCharacter>('g.map-node')
      .data(drawn, (c) => c.id)
      .join((enter) => {
        const node = enter.append('g').attr('class', 'map-node');
        node.append('circle').attr('class', 'map-node-circle');
        node.append('text').attr('class', 'map-node-initial').attr('text-anchor', 'middle').attr('dominant-baseline', 'central');
        node.append('text').attr('class', 'map-node-label').attr('text-anchor', 'middle');
        return node;
      });
    nodes
      .attr('data-character-id', (c) => c.id)
      .attr('transform', (c) => {
        const point = cache.current.get(c.id)!;
        return `translate(${point.x},${point.y})`;
      })
      .style('opacity', (c) => {
        if (group) return group.has(c.id) ? 1 : 0.12;
        if (phaseMap && !withEntry.has(c.id)) return 0.15;
        return 1;
      })
      .classed('map-node--focused', (c) => c.id === focusedId);
    nodes.select('circle.map-node-circle').attr('r', (c) => nodeRadius(c.role)).style('display', (c) => (imageUrls.has(c.id) ? 'none' : null));
    nodes
      .select('text.map-node-initial')
      .text((c) => c.name.charAt(0).toUpperCase())
      .style('display', (c) => (imageUrls.has(c.id) ? 'none' : null));
    nodes
      .select('text.map-node-label')
      .attr('y', (c) => nodeRadius(c.role) + 14)
      .text((c) => mapLabel(c.name));
    nodes.each(function (c) {
      const node = select(this);
      node.selectAll('.map-node-picture').remove();
      const url = imageUrls.get(c.id);
      if (!url) return;
      const radius = nodeRadius(c.role);
      const clipId = `map-img-${idPart(c.id)}`;
      const picture = node.insert('g', 'text.map-node-label').attr('class', 'map-node-picture');
      picture.append('clipPath').attr('id', clipId).append('circle').attr('r', radius);
      picture
        .append('image')
        .attr('class', 'map-node-image')
        .attr('href', url)
        .attr('x', -radius)
        .attr('y', -radius)
        .attr('width', radius * 2)
        .attr('height', radius * 2)
        .attr('preserveAspectRatio', 'xMidYMid slice')
        .attr('clip-path', `url(#${clipId})`);
      picture.append('circle').attr('class', 'map-node-ring').attr('r', radius);
    });

    let moved = false;
    nodes.call(
      drag<SVGGElement, MapCharacter>()
        .subject((_, c) => ({ x: cache.current.get(c.id)!.x, y: cache.current.get(c.id)!.y }))
        .on('start', function () {
          moved = false;
          select(this).raise().style('cursor', 'grabbing');
        })
        .on('drag', function (event, c) {
          moved = true;
          cache.current.set(c.id, { x: event.x, y: event.y });
          select(this).attr('transform', `translate(${event.x},${event.y})`);
          placeLines(c.id);
        })
        .on('end', function (event, c) {
          select(this).style('cursor', null);
          if (moved) {
            latest.current.onPositionSaved(c.id, event.x, event.y);
          } else {
            latest.current.onNodeClick(latest.current.focusedId === c.id ? null : c.id);
          }
        }),
    );
    placeLines();
    requestAnimationFrame(() => svg.selectAll('g.map-edge-pair--new').classed('map-edge-pair--new', false));
  }

  const showTooltip = (event: MouseEvent, text: string) => {
    const box = containerRef.current!.getBoundingClientRect();
    setTooltip({ x: event.clientX - box.left + 12, y: event.clientY - box.top - 8, text });
  };

  const autoArrange = () => {
    setArranging(false);
    const { characters, relationships } = latest.current;
    const drawn = drawnCharacters(characters, relationships);
    if (drawn.length === 0 || size.width === 0) return;
    const placed = forceLayout(drawn, relationships, size.width, size.height);
    cache.current = new Map(placed);
    latest.current.onPositionsSaved(drawn.map((c) => ({ character_id: c.id, ...placed.get(c.id)!, pinned: false })));
    draw();
    applyTransform(true);
  };

  return (
    <div ref={containerRef} className="rel-map">
      <svg ref={svgRef} className="rel-map__svg" width="100%" height="100%">
        <defs>
          {RELATIONSHIP_TYPES.map(({ type, color }) => (
            <marker key={type} id={`map-arrow-${type}`} viewBox="0 -5 10 10" refX={8} refY={0} markerWidth={8} markerHeight={8} orient="auto">
              <path d="M0,-4L10,0L0,4" fill={color} />
            </marker>
          ))}
        </defs>
        <g className="map-layer">
          <g className="map-edges" />
          <g className="map-edge-labels" />
          <g className="map-nodes" />
        </g>
      </svg>
      <div className="rel-map-toolbar">
        <button type="button" className="btn btn--sm" title="Auto arrange nodes" onClick={() => setArranging(true)}>
          Auto Arrange
        </button>
      </div>
      {tooltip && (
        <div className="map-edge-tooltip" style={{ left: tooltip.x, top: tooltip.y }}>
          {tooltip.text}
        </div>
      )}
      <ConfirmDialog
        open={arranging}
        title="Auto arrange?"
        message="This will reset all node positions. Any manual arrangement you've made will be lost."
        confirmLabel="Arrange"
        onConfirm={autoArrange}
        onCancel={() => setArranging(false)}
      />
    </div>
  );
}
