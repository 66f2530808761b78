// A door station's camera picture for a call card: small as a preview, big in
// the overlay. It carries the station's badge, the door-open button and the
// door opener's last message.
import type { JSX } from 'preact';
import { useEffect, useMemo, useRef } from 'preact/hooks';
import { useStore } from '../../core/store';
import { createDoorPicture, isShown, type DoorBridge, type DoorPictureStation } from './door-picture';
import { canvasSink, imageSink, type FrameSink } from './frame-sink';
import { DOOR_TEXTS as T } from './texts';
import './cameras.css';

export interface DoorCameraViewProps {
  station: DoorPictureStation & { name?: string };
  size: 'small' | 'big';
  bridge: DoorBridge;
  onOpenDoor?(): void;
  message?: string | null;
}

const canDecode = () => typeof createImageBitmap === 'function';

function CameraSymbol() {
  return (
    <svg width="12" height="12" viewBox="0 0 24 24" aria-hidden="true" focusable="false">
      <path fill="currentColor" d="M4 6h11a2 2 0 0 1 2 2v1.5l4-2.5v10l-4-2.5V16a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2z" />
    </svg>
  );
}

export function DoorCameraView({ station, size, bridge, onOpenDoor, message }: DoorCameraViewProps) {
  const { url, stream_type } = station;
  // Another address or type is another picture: the old relay and polling end with it.
  const picture = useMemo(() => createDoorPicture({ url, stream_type }, bridge), [url, stream_type, bridge]);
  const s = useStore(picture.state);
  const canvas = useRef<HTMLCanvasElement>(null);
  const img = useRef<HTMLImageElement>(null);

  useEffect(() => {
    let sink: FrameSink | null = null;
    if (picture.state.get().source === 'host') {
      sink = (canvas.current && canvasSink(canvas.current, () => picture.failed())) || (img.current ? imageSink(img.current) : null);
    }
    picture.start((dataUrl) => sink?.push(dataUrl));
    const el = img.current;
    return () => {
      picture.stop();
      sink?.dispose();
      // A detached picture element may go on receiving a stream: without an address it cannot.
      el?.removeAttribute('src');
    };
  }, [picture]);

  if (s.source === 'none') return null;
  const text = station.name || T.pictureText;
  const keepInside = (e: JSX.TargetedEvent<HTMLElement, Event>) => e.stopPropagation();
  return (
    <div class="doorcam" data-size={size} hidden={!isShown(s)}>
      {s.source === 'host' && canDecode() ? (
        <canvas ref={canvas} class="doorcam-picture" role="img" aria-label={text} />
      ) : (
        <img
          ref={img}
          class="doorcam-picture"
          alt={text}
          {...(s.source === 'img' ? { src: s.src } : {})}
          onLoad={() => picture.loaded()}
          onError={() => picture.failed()}
        />
      )}
      <span class="doorcam-badge">
        <CameraSymbol /> {station.name || T.badge}
      </span>
      {onOpenDoor ? (
        <button
          type="button"
          class="doorcam-open"
          title={T.open}
          onClick={(e) => {
            keepInside(e);
            onOpenDoor();
          }}
          onKeyDown={(e) => (e.key === 'Enter' || e.key === ' ') && keepInside(e)}
        >
          {T.open}
        </button>
      ) : null}
      {message ? (
        <span class="doorcam-message" role="status">
          {message}
        </span>
      ) : null}
    </div>
  );
}
