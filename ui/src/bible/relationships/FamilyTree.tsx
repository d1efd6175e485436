// The family tree: parents above children, couples side by side, one tree per family.
import { useMemo, useRef, useState } from 'react';
import type { Relationship } from './records';
import { FAMILY_RADIUS, FAMILY_TYPES, familyLayout, shortName } from './familyLayout';
import { idPart, type MapCharacter } from './mapGeometry';
import { useChartZoom } from './useChartZoom';

export interface ChartProps {
  characters: MapCharacter[];
  relationships: Relationship[];
  focusedId: string | null;
  imageUrls: Map<string, string>;
  onNodeClick(id: string | null): void;
}

const R = FAMILY_RADIUS;
/** How far a sibling bracket rises over the heads it joins. */
const SIBLING_RISE = 14;

export function FamilyTree({ characters, relationships, focusedId, imageUrls, onNodeClick }: ChartProps) {
  const svgRef = useRef<SVGSVGElement>(null);
  const [hover, setHover] = useState<{ x: number; y: number; text: string } | null>(null);
  const own = useMemo(() => relationships.filter((r) => FAMILY_TYPES.includes(r.type)), [relationships]);
  const layout = useMemo(() => familyLayout(own.map((r) => ({ a: r.character_a_id, b: r.character_b_id, type: r.type }))), [own]);
  const byId = useMemo(() => new Map(characters.map((c) => [c.id, c])), [characters]);
  const box = useMemo(() => {
    const points = [...layout.positions.values()];
    if (points.length === 0) return null;
    return {
      left: Math.min(...points.map((p) => p.x)) - R,
      right: Math.max(...points.map((p) => p.x)) + R,
      top: Math.min(...points.map((p) => p.y)) - R - SIBLING_RISE,
      bottom: Math.max(...points.map((p) => p.y)) + R + 24,
    };
  }, [layout]);
  useChartZoom(svgRef, 'family-layer', box, () => onNodeClick(null));

  if (layout.positions.size === 0) {
    return (
      <div className="rel-family-tree rel-view rel-view--empty">
        <div className="rel-view__empty-title">No family relationships</div>
        <div className="rel-view__empty-desc">Add parent, child, sibling, spouse, or grandparent relationships to see them here as a family tree.</div>
      </div>
    );
  }

  const parentPaths = layout.parentLinks.flatMap((link) => {
    const from = link.y + R;
    const childTop = Math.min(...link.children.map((c) => c.y)) - R;
    const middle = (from + childTop) / 2;
    const key = `p-${link.parent}`;
    const lines = [<line key={`${key}-down`} className="family-link family-link--parent" x1={link.x} y1={from} x2={link.x} y2={middle} />];
    if (link.children.length === 1) {
      const child = link.children[0];
      lines.push(<path key={`${key}-one`} className="family-link family-link--parent" d={`M${link.x},${middle}H${child.x}V${child.y - R}`} fill="none" />);
      return lines;
    }
    const xs = link.children.map((c) => c.x);
    const low = Math.min(...xs);
    const high = Math.max(...xs);
    lines.push(<line key={`${key}-span`} className="family-link family-link--parent" x1={low} y1={middle} x2={high} y2={middle} />);
    for (const child of link.children) {
      lines.push(<line key={`${key}-${child.id}`} className="family-link family-link--parent" x1={child.x} y1={middle} x2={child.x} y2={child.y - R} />);
    }
    if (link.x < low || link.x > high) {
      const edge = link.x < low ? low : high;
      lines.push(<line key={`${key}-join`} className="family-link family-link--parent" x1={link.x} y1={middle} x2={edge} y2={middle} />);
    }
    return lines;
  });

  // Siblings in one row are joined by a bracket over their heads, others by a straight line.
  const siblingPaths = layout.siblings.map(({ a, b, from, to }) => (
    <path
      key={`s-${a}-${b}`}
      className="family-link family-link--sibling"
      data-siblings={`${a} ${b}`}
      d={from.y === to.y ? `M${from.x},${from.y - R}V${from.y - R - SIBLING_RISE}H${to.x}V${to.y - R}` : `M${from.x},${from.y}L${to.x},${to.y}`}
    />
  ));

  return (
    <div className="rel-family-tree rel-view">
      <svg ref={svgRef} className="rel-view__svg" width="100%" height="100%">
        <g className="family-layer">
          {parentPaths}
          {siblingPaths}
          {layout.couples.map((couple) => {
            const a = layout.positions.get(couple.first)!;
            const b = layout.positions.get(couple.partner)!;
            return (
              <line
                key={`c-${couple.first}`}
                className={`family-link family-link--${couple.type === 'romantic' ? 'romantic' : 'spouse'}`}
                x1={a.x + R}
                y1={a.y}
                x2={b.x - R}
                y2={b.y}
              />
            );
          })}
          {[...layout.positions].map(([id, point]) => {
            const character = byId.get(id);
            const name = character?.name ?? '?';
            const url = imageUrls.get(id);
            const clip = `fam-clip-${idPart(id)}`;
            return (
              <g
                key={id}
                className={`family-node${id === focusedId ? ' family-node--focused' : ''}`}
                data-character-id={id}
                transform={`translate(${point.x},${point.y})`}
                onClick={(event) => {
                  event.stopPropagation();
                  onNodeClick(id === focusedId ? null : id);
                }}
                onMouseEnter={() => setHover({ x: point.x + 12, y: point.y - 8, text: `${name} (${character?.role ?? ''})` })}
                onMouseLeave={() => setHover(null)}
              >
                {url ? (
                  <>
                    <clipPath id={clip}>
                      <circle r={R} />
                    </clipPath>
                    <image className="family-node__image" href={url} x={-R} y={-R} width={R * 2} height={R * 2} clipPath={`url(#${clip})`} preserveAspectRatio="xMidYMid slice" />
                    <circle className="family-node__ring" r={R} />
                  </>
                ) : (
                  <>
                    <circle className="family-node__circle" r={R} />
                    <text className="family-node__initial" textAnchor="middle" dominantBaseline="central">
                      {name.charAt(0).toUpperCase()}
                    </text>
                  </>
                )}
                <text className="family-node__label" y={32} textAnchor="middle">
                  {shortName(name)}
                </text>
              </g>
            );
          })}
        </g>
      </svg>
      {hover && <FamilyTooltip svg={svgRef.current} {...hover} />}
    </div>
  );
}

/** The tooltip over a node, placed in screen pixels from the point's map position. */
function FamilyTooltip({ svg, x, y, text }: { svg: SVGSVGElement | null; x: number; y: number; text: string }) {
  const layer = svg?.querySelector('g.family-layer') as SVGGElement | null;
  const matrix = layer?.getCTM();
  const box = svg?.getBoundingClientRect();
  if (!matrix || !box) return null;
  const left = matrix.a * x + matrix.e;
  const top = matrix.d * y + matrix.f;
  return (
    <div className="map-edge-tooltip" style={{ left, top }}>
      {text}
    </div>
  );
}
