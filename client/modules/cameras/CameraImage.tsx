// One camera's picture from the service, refreshed by its own timing: single
// pictures at intervals, or the live stream. Going away cancels the refresh
// and empties the address, which is what ends a running stream.
import { useEffect, useRef, useState } from 'preact/hooks';
import { useStore } from '../../core/store';
import { camerasApi } from './api';
import { createCameraPicture, DEFAULT_DELAY_MS, type PageVisibility } from './camera-picture';
import { CAMERA_TEXTS as T } from './view-texts';

export interface CameraImageProps {
  token: string;
  alt: string;
  stream?: boolean;
  delayMs?: number;
  offsetMs?: number;
  /** A seam for tests; the document's visibility otherwise. */
  page?: PageVisibility;
}

/** Another camera, mode or timing is a fresh picture with its own counter. */
export function CameraImage(props: CameraImageProps) {
  const { token, stream = false, delayMs = DEFAULT_DELAY_MS, offsetMs = 0 } = props;
  return <Picture key={`${token}|${stream}|${delayMs}|${offsetMs}`} {...props} stream={stream} delayMs={delayMs} offsetMs={offsetMs} />;
}

function Picture({ token, alt, stream, delayMs, offsetMs, page }: Required<Omit<CameraImageProps, 'page'>> & Pick<CameraImageProps, 'page'>) {
  // Created once: the key above gives every change a picture of its own.
  const [picture] = useState(() => createCameraPicture({ stream, delayMs, offsetMs }, page));
  const { t, status } = useStore(picture.state);
  const img = useRef<HTMLImageElement>(null);
  useEffect(() => {
    const el = img.current;
    return () => {
      picture.dispose();
      el?.removeAttribute('src');
    };
  }, [picture]);
  const src = stream ? camerasApi.cameraStreamUrl(token, t) : camerasApi.cameraSnapshotUrl(token, t);
  return (
    <span class="cam-picture" data-status={status}>
      <img ref={img} src={src} alt={alt} hidden={status === 'err'} onLoad={() => picture.loaded()} onError={() => picture.failed()} />
      {status !== 'ok' ? (
        <span class="cam-picture-overlay">
          {status === 'load' ? T.loading : T.noPicture}
        </span>
      ) : null}
    </span>
  );
}
