import { describe } from 'vitest';
import { requestTable, addressTable, testBlob } from '../../core/api/testing/request-table';
import { meetingsApi } from './api';

describe('media addresses', () => {
  addressTable([
    ['meetingStimmprobe', meetingsApi.meetingStimmprobe('m/1', 3), '/api/meetings/m%2F1/stimmprobe/3'],
  ]);
});

describe('requests', () => {
  requestTable([
    ['meetings default limit', () => meetingsApi.meetings(), 'GET', '/api/meetings?limit=50'],
    ['meetingCreate confirms consent', () => meetingsApi.meetingCreate('Jour fixe', '2026-05-04T08:00:00Z', [{ name: 'Ben' }]), 'POST', '/api/meetings',
      { titel: 'Jour fixe', started_at: '2026-05-04T08:00:00Z', einwilligung_bestaetigt: true, teilnehmer: [{ name: 'Ben' }] }],
    ['meetingToPostkorb one task', () => meetingsApi.meetingToPostkorb(7, 0), 'POST', '/api/meetings/7/to-postkorb', { index: 0 }],
    ['meetingToCalendar all', () => meetingsApi.meetingToCalendar(7), 'POST', '/api/meetings/7/to-calendar', {}],
    ['meetingSummarize', () => meetingsApi.meetingSummarize(7), 'POST', '/api/meetings/7/summarize', {}],
    ['meetingAudio default name', () => meetingsApi.meetingAudio(7, testBlob()), 'POST', '/api/meetings/7/audio', { audio: { file: 'besprechung.webm', size: 1 } }],
  ]);
});
