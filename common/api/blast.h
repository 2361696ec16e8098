// PKWare DCL explode: decodes a stream made by the DCL "implode" compressor
// (binary or ASCII literals, 1024-, 2048- or 4096-byte dictionary).
#pragma once

extern "C" {

// Gives more input: sets *buffer and returns its length, 0 when there is none.
typedef unsigned (*blast_in)(void *context, unsigned char **buffer);
// Takes a run of decoded bytes; a non-zero result stops the decode.
typedef int (*blast_out)(void *context, unsigned char *data, unsigned length);

enum {
  BLAST_OK = 0,
  BLAST_OUTPUT_REFUSED = 1,
  BLAST_INPUT_EXHAUSTED = 2,
  BLAST_BAD_LITERAL_MODE = -1,
  BLAST_BAD_DICTIONARY = -2,
  BLAST_DISTANCE_TOO_FAR = -3,
};

// Decodes until the end code. Input already at hand is passed through
// *left and *in (either may be null to start with none); on return they
// describe the input that was not used. Returns one of the codes above.
int blast(blast_in input, void *input_context, blast_out output, void *output_context, unsigned *left,
          unsigned char **in);

}  // extern "C"
