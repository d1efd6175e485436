// The organisation chart: employers and mentors above those they employ or mentor, accomplices linked sideways.
import { useMemo, useRef, useState } from 'react';
import { relationshipTypeInfo, RELATIONSHIP_TYPES } from '../relationshipTypes';
import type { ChartProps } from './FamilyTree';
import { shortName } from './familyLayout';
import { idPart } from './mapGeometry';
import { BADGE_HEIGHT, BADGE_WIDTH, ORG_TYPES, orgLayout } from './orgLayout';
import { useChartZoom } from './useChartZoom';

const AVATAR = 15;
const AVATAR_X = 23;
const LEGEND: Record<string, string> = { employer: 'Employs', mentor: 'Mentors', accomplice: 'Accomplice' };
const DASH: Record<string, string | undefined> = { mentor: '6 3', accomplice: '3 3' };
const ACCOMPLICE_COLOUR = '#f97316';

const linkColour = (type: string) => (RELATIONSHIP_TYPES.some((t) => t.type === type) ? relationshipTypeInfo(type).color : '#666');

export function OrgChart({ characters, relationships, focusedId, imageUrls, onNodeClick }: ChartProps) {
  const svgRef = useRef<SVGSVGElement>(null);
  const [hovered, setHovered] = useState<string | null>(null);
  const own = useMemo(() => relationships.filter((r) => ORG_TYPES.includes(r.type)), [relationships]);
  const layout = useMemo(() => orgLayout(own.map((r) => ({ a: r.character_a_id, b: r.character_b_id, type: r.type }))), [own]);
  const byId = useMemo(() => new Map(characters.map((c) => [c.id, c])), [characters]);
  const box = useMemo(() => {
    const badges = [...layout.badges.values()];
    if (badges.length === 0) return null;
    return {
      left: Math.min(...badges.map((b) => b.x)) - BADGE_WIDTH / 2,
      right: Math.max(...badges.map((b) => b.x)) + BADGE_WIDTH / 2 + 30,
      top: Math.min(...badges.map((b) => b.y)) - BADGE_HEIGHT / 2,
      bottom: Math.max(...badges.map((b) => b.y)) + BADGE_HEIGHT / 2,
    };
  }, [layout]);
  useChartZoom(svgRef, 'hierarchy-layer', box, () => onNodeClick(null));

  if (layout.badges.size === 0) {
    return (
      <div className="rel-hierarchy-view rel-view rel-view--empty">
        <div className="rel-view__empty-title">No organisation relationships</div>
        <div className="rel-view__empty-desc">Add employer, mentor, or accomplice relationships to see them here as an org chart.</div>
      </div>
    );
  }

  const lit = hovered ? new Set([hovered, ...own.flatMap((r) => (r.character_a_id === hovered ? [r.character_b_id] : r.character_b_id === hovered ? [r.character_a_id] : []))]) : null;
  const halfW = BADGE_WIDTH / 2;
  const halfH = BADGE_HEIGHT / 2;
  const types = ORG_TYPES.filter((type) => own.some((r) => r.type === type));

  return (
    <div className="rel-hierarchy-view rel-view">
      <svg ref={svgRef} className="rel-view__svg" width="100%" height="100%">
        <g className="hierarchy-layer">
          {own.map((r) => {
            const a = layout.badges.get(r.character_a_id)!;
            const b = layout.badges.get(r.character_b_id)!;
            const opacity = lit ? (lit.has(r.character_a_id) && lit.has(r.character_b_id) ? 1 : 0.1) : 1;
            const style = { opacity };
            if (r.type === 'accomplice') {
              let d: string;
              if (Math.abs(a.y - b.y) <= 5) {
                const [left, right] = a.x <= b.x ? [a, b] : [b, a];
                d = `M${left.x + halfW},${left.y}L${right.x - halfW},${right.y}`;
              } else {
                const [upper, lower] = a.y < b.y ? [a, b] : [b, a];
                const far = Math.max(upper.x, lower.x) + halfW + 30;
                d = `M${upper.x + halfW},${upper.y}H${far}V${lower.y}H${lower.x + halfW}`;
              }
              return <path key={r.id} className="org-link org-link--accomplice" d={d} fill="none" stroke={ACCOMPLICE_COLOUR} strokeWidth={1.5} strokeDasharray="3 3" style={style} />;
            }
            const top = a.y + halfH;
            const bottom = b.y - halfH;
            const middle = (top + bottom) / 2;
            return (
              <path
                key={r.id}
                className={`org-link org-link--${r.type}`}
                d={`M${a.x},${top}V${middle}H${b.x}V${bottom}`}
                fill="none"
                stroke={linkColour(r.type)}
                strokeWidth={1.5}
                strokeDasharray={DASH[r.type]}
                style={style}
              />
            );
          })}
          {[...layout.badges.values()].map((badge) => {
            const character = byId.get(badge.id);
            const name = character?.name ?? '?';
            const url = imageUrls.get(badge.id);
            const clip = `org-clip-${idPart(badge.id)}`;
            const avatarX = -halfW + AVATAR_X;
            return (
              <g
                key={badge.id}
                className={`org-badge${badge.id === focusedId ? ' org-badge--focused' : ''}`}
                data-character-id={badge.id}
                data-rank={badge.rank}
                transform={`translate(${badge.x},${badge.y})`}
                style={{ opacity: lit && !lit.has(badge.id) ? 0.15 : 1 }}
                onClick={(event) => {
                  event.stopPropagation();
                  onNodeClick(badge.id === focusedId ? null : badge.id);
                }}
                onMouseEnter={() => setHovered(badge.id)}
                onMouseLeave={() => setHovered(null)}
              >
                <rect className="org-badge__bg" x={-halfW} y={-halfH} width={BADGE_WIDTH} height={BADGE_HEIGHT} rx={6} />
                {url ? (
                  <>
                    <clipPath id={clip}>
                      <circle cx={avatarX} r={AVATAR} />
                    </clipPath>
                    <image href={url} x={avatarX - AVATAR} y={-AVATAR} width={AVATAR * 2} height={AVATAR * 2} clipPath={`url(#${clip})`} preserveAspectRatio="xMidYMid slice" />
                    <circle className="org-badge__avatar-ring" cx={avatarX} r={AVATAR} />
                  </>
                ) : (
                  <>
                    <circle className="org-badge__avatar" cx={avatarX} r={AVATAR} />
                    <text className="org-badge__initial" x={avatarX} textAnchor="middle" dominantBaseline="central">
                      {name.charAt(0).toUpperCase()}
                    </text>
                  </>
                )}
                <text className="org-badge__name" x={avatarX + AVATAR + 10} dominantBaseline="central">
                  {shortName(name)}
                </text>
              </g>
            );
          })}
        </g>
      </svg>
      <div className="org-legend">
        {types.map((type) => (
          <div key={type} className="org-legend__item">
            <svg width="24" height="6" aria-hidden="true">
              <line x1="0" y1="3" x2="24" y2="3" stroke={type === 'accomplice' ? ACCOMPLICE_COLOUR : linkColour(type)} strokeWidth={1.5} strokeDasharray={DASH[type]} />
            </svg>
            <span>{LEGEND[type]}</span>
          </div>
        ))}
      </div>
    </div>
  );
}
