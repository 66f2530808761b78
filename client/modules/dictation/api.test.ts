import { describe } from 'vitest';
import { requestTable, testBlob } from '../../core/api/testing/request-table';
import { dictationApi } from './api';

describe('requests', () => {
  requestTable([
    ['transcribeDictation without language', () => dictationApi.transcribeDictation(testBlob()), 'POST', '/api/dictate/transcribe', { audio: { file: 'diktat.webm', size: 1 }, lang: '' }],
    ['transcribeDictation of a non-WebM recording', () => dictationApi.transcribeDictation(testBlob(), 'fr-FR'), 'POST', '/api/dictate/transcribe', { audio: { file: 'diktat.webm', size: 1 }, lang: 'fr-FR' }],
    ['polishDictation', () => dictationApi.polishDictation('hallo welt', 'haiku'), 'POST', '/api/dictate/polish', { text: 'hallo welt', model: 'haiku' }],
  ]);
});
