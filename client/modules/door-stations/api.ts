// The door intercom stations of the company.
import { apiRequest } from '../../core/api';

export interface IntercomRecord {
  number?: string;
  intercom_video_url?: string;
  display_name?: string;
  /** Absent means single pictures ("snapshot"). */
  intercom_stream_type?: 'mjpeg' | 'rtsp' | string;
  intercom_open_code?: string | null;
}

export const doorStationsApi = {
  intercoms: () => apiRequest<{ items?: IntercomRecord[] }>('/api/calls/intercoms'),
};
