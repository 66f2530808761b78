// The picture of the window a report carries. The renderer is a large
// library the page fetches only when someone reports something: one script
// tag, asked for once per page. A load that failed is not tried again until
// the page is reloaded, so every later picture fails at once instead of
// holding the button for another time-out.

/** Where the build puts the renderer (client/vite/vendor-feedback.ts). */
export const RENDERER_URL = '/vendor/html2canvas.min.js';
/** The page global the renderer script defines. */
const RENDERER_GLOBAL = 'html2canvas';
/** Pictures are at most about this wide. */
export const PICTURE_MAX_WIDTH = 1600;
export const PICTURE_QUALITY = 0.9;
/** Behind a transparent application the picture would be black: the dark theme's ground instead. */
export const FALLBACK_BACKGROUND = '#141619';
export const PICTURE_FAILED = '[Feedback] Screenshot fehlgeschlagen:';

export interface RenderOptions {
  backgroundColor: string;
  scale: number;
  logging: boolean;
  useCORS: boolean;
}
export type Renderer = (element: HTMLElement, options: RenderOptions) => Promise<HTMLCanvasElement>;

/** The render scale for a window `width` CSS pixels wide: never enlarged, at most 1 600 px. */
export function pictureScale(width: number): number {
  return width > 0 ? Math.min(1, PICTURE_MAX_WIDTH / width) : 1;
}

/** The computed background colour, unless it lets the page behind show through. */
export function pictureBackground(computed: string | null | undefined): string {
  const c = (computed ?? '').trim().toLowerCase().replace(/\s+/g, '');
  if (!c || c === 'transparent' || /^rgba\(\d+,\d+,\d+,0(\.0*)?\)$/.test(c)) return FALLBACK_BACKGROUND;
  return computed!.trim();
}

/** Adds the script once; the same promise (resolved or failed) answers every later call. */
export function rendererLoader(doc: Document = document, win: Window = window): () => Promise<Renderer> {
  let loading: Promise<Renderer> | null = null;
  const present = () => (win as unknown as Record<string, unknown>)[RENDERER_GLOBAL] as Renderer | undefined;
  return () =>
    (loading ??= new Promise<Renderer>((resolve, reject) => {
      const ready = present();
      if (typeof ready === 'function') return resolve(ready);
      const script = doc.createElement('script');
      script.src = RENDERER_URL;
      script.async = true;
      script.onload = () => {
        const render = present();
        if (typeof render === 'function') resolve(render);
        else reject(new Error(`${RENDERER_URL} definiert kein ${RENDERER_GLOBAL}`));
      };
      script.onerror = () => reject(new Error(`${RENDERER_URL} konnte nicht geladen werden`));
      doc.head.appendChild(script);
    }));
}

export interface PictureDeps {
  loadRenderer(): Promise<Renderer>;
  doc: Document;
  win: Pick<Window, 'innerWidth' | 'getComputedStyle'>;
  log(...args: unknown[]): void;
}

/** The window as a JPEG data address, or null (logged) when it could not be taken. */
export async function takePicture(deps: PictureDeps): Promise<string | null> {
  try {
    const render = await deps.loadRenderer();
    const element = deps.doc.querySelector<HTMLElement>('.app') ?? deps.doc.body;
    const canvas = await render(element, {
      backgroundColor: pictureBackground(deps.win.getComputedStyle(element).backgroundColor),
      scale: pictureScale(deps.win.innerWidth),
      logging: false,
      useCORS: true,
    });
    const url = canvas.toDataURL('image/jpeg', PICTURE_QUALITY);
    // A canvas that cannot be read (tainted, too large) gives an empty or foreign address.
    if (!url.startsWith('data:image/jpeg;base64,')) throw new Error('Kein JPEG aus dem Bild erhalten');
    return url;
  } catch (e) {
    deps.log(PICTURE_FAILED, e);
    return null;
  }
}

const loadRenderer = typeof document === 'undefined' ? () => Promise.reject(new Error('kein Dokument')) : rendererLoader();

/** The page's own picture: the renderer loaded once for the life of the page. */
export function takePagePicture(): Promise<string | null> {
  return takePicture({ loadRenderer, doc: document, win: window, log: (...a) => console.warn(...a) });
}
