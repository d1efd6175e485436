// Zoom, pan and fit of a drawn chart: the view box follows the container, every drawing is fitted without animation.
import { select } from 'd3-selection';
import { zoom, zoomIdentity } from 'd3-zoom';
import { useEffect, useRef, useState, type RefObject } from 'react';
import { fitTransform } from './mapGeometry';

export interface ChartBox {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** Wires zoom on `svgRef`'s svg moving `layerClass`; fits `box` whenever it or the size changes. */
export function useChartZoom(svgRef: RefObject<SVGSVGElement | null>, layerClass: string, box: ChartBox | null, onBackground: () => void) {
  const [size, setSize] = useState({ width: 0, height: 0 });
  const background = useRef(onBackground);
  background.current = onBackground;
  const behaviour = useRef(zoom<SVGSVGElement, unknown>().scaleExtent([0.2, 4]));

  useEffect(() => {
    const svg = svgRef.current;
    if (!svg) return;
    const measure = () => setSize({ width: svg.clientWidth, height: svg.clientHeight });
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(svg);
    const selection = select(svg);
    behaviour.current.on('zoom', (event) => selection.select(`g.${layerClass}`).attr('transform', event.transform.toString()));
    selection.call(behaviour.current).on('dblclick.zoom', null);
    selection.on('click', (event: MouseEvent) => {
      if (event.target === svg) background.current();
    });
    return () => {
      observer.disconnect();
      selection.on('.zoom', null).on('click', null);
    };
  }, [svgRef, layerClass, box === null]);

  useEffect(() => {
    const svg = svgRef.current;
    if (!svg || !box || size.width === 0 || size.height === 0) return;
    svg.setAttribute('viewBox', `0 0 ${size.width} ${size.height}`);
    const corners = [
      { x: box.left, y: box.top, radius: 0 },
      { x: box.right, y: box.bottom, radius: 0 },
    ];
    const fit = fitTransform(corners, size.width, size.height);
    if (fit) select(svg).call(behaviour.current.transform, zoomIdentity.translate(fit.x, fit.y).scale(fit.k));
  }, [svgRef, box?.left, box?.top, box?.right, box?.bottom, size.width, size.height]);
}
