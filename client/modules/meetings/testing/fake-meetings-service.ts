// An in-memory meetings service for view tests: it keeps meetings, their
// participants and consents, and records what was handed on and uploaded.
import { ApiError } from '../../../core/api';
import type { ConsentState, MeetingParticipant, MeetingRecord, meetingsApi } from '../api';

type Api = typeof meetingsApi;

export class FakeMeetingsService {
  meetings: MeetingRecord[] = [];
  /** Answer every list request with this status instead (403: module off). */
  listStatus: number | null = null;
  uploads: { id: MeetingRecord['id']; size: number; name: string }[] = [];
  postkorb: { id: MeetingRecord['id']; index?: number }[] = [];
  calendar: { id: MeetingRecord['id']; index?: number }[] = [];
  private nextId = 100;
  private nextParticipant = 1;

  add(m: MeetingRecord): MeetingRecord {
    this.meetings.push(m);
    return m;
  }

  private find(id: MeetingRecord['id']) {
    const m = this.meetings.find((x) => String(x.id) === String(id));
    if (!m) throw new ApiError('Nicht gefunden', 404);
    return m;
  }

  private consent(m: MeetingRecord): ConsentState {
    return { qr: `/qr/${m.id}.png`, url: `http://localhost/einwilligung/${m.id}`, version: '2026-01', teilnehmer: m.teilnehmer ?? [], einwilligungen: m.einwilligungen ?? [] };
  }

  readonly api: Api = {
    meetings: async () => {
      if (this.listStatus) throw new ApiError('Fehler', this.listStatus);
      return { meetings: this.meetings.map((m) => ({ ...m })) };
    },
    meeting: async (id) => ({ ...this.find(id) }),
    meetingCreate: async (titel, startedAt, teilnehmer) => {
      const id = this.nextId++;
      this.add({ id, titel, started_at: startedAt, status: 'neu', teilnehmer: teilnehmer.map((p) => ({ id: this.nextParticipant++, name: p.name })) });
      return { id };
    },
    meetingTeilnehmerAdd: async (id, p: MeetingParticipant) => {
      const m = this.find(id);
      m.teilnehmer = [...(m.teilnehmer ?? []), { id: this.nextParticipant++, name: p.name }];
      return this.consent(m);
    },
    meetingTeilnehmerDel: async () => ({}),
    meetingEinwilligung: async (id) => this.consent(this.find(id)),
    meetingEinwilligungMuendlich: async (id, { participant_id }) => {
      const m = this.find(id);
      const p = m.teilnehmer?.find((t) => t.id === participant_id);
      if (!p) throw new ApiError('Unbekannt', 404);
      m.einwilligungen = [...(m.einwilligungen ?? []), { name: p.name, art: 'muendlich', granted_at: '2026-05-04T09:40:00Z', text_version: '2026-01' }];
      return this.consent(m);
    },
    meetingAudio: async (id, blob, name = 'besprechung.webm') => {
      this.find(id);
      this.uploads.push({ id, size: blob.size, name });
      return {};
    },
    meetingPatch: async (id, body) => Object.assign(this.find(id), body),
    meetingSummarize: async (id) => Object.assign(this.find(id), { status: 'transkribiert' }),
    meetingToPostkorb: async (id, index) => {
      this.find(id);
      this.postkorb.push({ id, index });
      return {};
    },
    meetingToCalendar: async (id, index) => {
      this.find(id);
      this.calendar.push({ id, index });
      return {};
    },
    meetingDelete: async (id) => {
      this.find(id);
      this.meetings = this.meetings.filter((m) => String(m.id) !== String(id));
      return {};
    },
    meetingStimmprobe: (id, n) => `/api/meetings/${id}/stimmprobe/${n}`,
  };
}
