import { describe, expect, it, vi } from 'vitest';
import { FALLBACK_BACKGROUND, PICTURE_FAILED, RENDERER_URL, pictureBackground, pictureScale, rendererLoader, takePicture, type Renderer } from './page-picture';

describe('the picture rules', () => {
  it.each([
    [3200, 0.5],
    [1200, 1],
    [1600, 1],
    [2000, 0.8],
  ])('a window %i px wide renders at scale %d', (width, scale) => {
    expect(pictureScale(width)).toBe(scale);
  });

  it.each([
    ['rgba(0, 0, 0, 0)', FALLBACK_BACKGROUND],
    ['transparent', FALLBACK_BACKGROUND],
    ['', FALLBACK_BACKGROUND],
    ['rgb(244, 245, 247)', 'rgb(244, 245, 247)'],
    ['rgba(20, 22, 25, 0.5)', 'rgba(20, 22, 25, 0.5)'],
  ])('background %j is painted as %s', (computed, painted) => {
    expect(pictureBackground(computed)).toBe(painted);
  });
});

function page(html: string, innerWidth: number) {
  document.body.innerHTML = html;
  const canvas = { toDataURL: vi.fn(() => 'data:image/jpeg;base64,AAAA') } as unknown as HTMLCanvasElement;
  const render = vi.fn<Renderer>(async () => canvas);
  const log = vi.fn();
  const win = { innerWidth, getComputedStyle: (el: Element) => ({ backgroundColor: (el as HTMLElement).style.backgroundColor }) as CSSStyleDeclaration };
  return { canvas, render, log, deps: { loadRenderer: async () => render, doc: document, win, log } };
}

describe('takePicture', () => {
  it('renders the application element scaled to at most 1 600 px, on its background, and encodes JPEG 0.9', async () => {
    const p = page('<div class="app" style="background-color: rgb(1, 2, 3)"><p>x</p></div>', 3200);
    expect(await takePicture(p.deps)).toBe('data:image/jpeg;base64,AAAA');
    expect(p.render).toHaveBeenCalledWith(document.querySelector('.app'), { backgroundColor: 'rgb(1, 2, 3)', scale: 0.5, logging: false, useCORS: true });
    expect(p.canvas.toDataURL).toHaveBeenCalledWith('image/jpeg', 0.9);
  });

  it('without the application element the body is rendered, on the dark ground when transparent', async () => {
    const p = page('<p>nur Text</p>', 1200);
    await takePicture(p.deps);
    expect(p.render).toHaveBeenCalledWith(document.body, expect.objectContaining({ backgroundColor: FALLBACK_BACKGROUND, scale: 1 }));
  });

  it('a failure is logged and gives no picture', async () => {
    const p = page('<div class="app"></div>', 1200);
    const boom = new Error('kaputt');
    p.render.mockRejectedValueOnce(boom);
    expect(await takePicture(p.deps)).toBeNull();
    expect(p.log).toHaveBeenCalledWith(PICTURE_FAILED, boom);
    // A canvas that gives no JPEG (the browser's answer for an unreadable one) is a failure too.
    vi.mocked(p.canvas.toDataURL).mockReturnValueOnce('data:,');
    expect(await takePicture(p.deps)).toBeNull();
  });
});

describe('rendererLoader', () => {
  const scripts = () => [...document.head.querySelectorAll('script')].filter((s) => s.getAttribute('src') === RENDERER_URL);

  it('adds the script once; after a failed load every later picture fails at once', async () => {
    document.head.innerHTML = '';
    const load = rendererLoader(document, window);
    const first = load();
    const second = load();
    expect(scripts()).toHaveLength(1);
    scripts()[0]!.dispatchEvent(new Event('error'));
    await expect(first).rejects.toThrow(RENDERER_URL);
    await expect(second).rejects.toThrow(RENDERER_URL);
    await expect(load()).rejects.toThrow(RENDERER_URL);
    expect(scripts()).toHaveLength(1);
  });

  it('resolves to the global the script defines', async () => {
    document.head.innerHTML = '';
    const win = {} as Window & { html2canvas?: Renderer };
    const load = rendererLoader(document, win);
    const loaded = load();
    const render: Renderer = async () => document.createElement('canvas');
    win.html2canvas = render;
    scripts()[0]!.dispatchEvent(new Event('load'));
    expect(await loaded).toBe(render);
    expect(await load()).toBe(render);
    expect(scripts()).toHaveLength(1);
  });
});
