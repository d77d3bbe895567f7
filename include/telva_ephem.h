/* Ephemeris files beyond the DE405 layout.
 *
 * Every loader of the library (Initialize_Ephemeris, the first request after setEphemeris,
 * telva_context_new) tells the kind of file from its first bytes:
 *   - a JPL DE binary file of any layout (DE200 through DE441): the record length and the
 *     items present (13 to 15: with the lunar mantle angular velocity and TT-TDB in the
 *     DE43x and later files) come from its header, in either byte order;
 *   - a NAIF SPK kernel (a DAF file: the first bytes "DAF/SPK " or "NAIF/DAF"), of either byte
 *     order (its "BIG-IEEE" / "LTL-IEEE" field), with Chebyshev segments of type 2 (position)
 *     and 3 (position and velocity).  The bodies of jpleph and solarsystem are taken from the
 *     NAIF ids 1 (else 199) Mercury, 2 (else 299) Venus, 399 the Earth, 4 .. 9 the barycentres
 *     of Mars .. Pluto, 10 the Sun and 301 the Moon, each followed through its segments'
 *     centres to the solar-system barycentre 0 (de440s.bsp: the Earth is 399 about 3 plus 3
 *     about 0).  The span is the dates every body the kernel has is covered; a body the kernel
 *     lacks answers TELVA_EPH_READ_FAILED.  The header copies of telva.h hold ss[0], ss[1]
 *     the span and zeros for such a file.  Interpolate_State and the other Interpolate_*
 *     functions serve DE files only (they write nothing for a kernel), as does
 *     Read_Coefficients.
 * The loader statuses of an SPK kernel are TELVA_EPH_LOAD_OK, TELVA_EPH_LOAD_OPEN_OR_DENUM
 * (cannot be opened) and these.
 */
#ifndef TELVA_EPHEM_H
#define TELVA_EPHEM_H

#define TELVA_EPH_LOAD_DAF_SHORT 16        /* the file ends inside its file record, or its
                                              first summary record lies past the end */
#define TELVA_EPH_LOAD_DAF_BYTE_ORDER 17   /* the format field is neither "BIG-IEEE" nor
                                              "LTL-IEEE", or the counts make sense in neither
                                              order */
#define TELVA_EPH_LOAD_DAF_BAD_COUNTS 18   /* ND, NI not those of an SPK (2, 6), a summary count
                                              outside its record, more than 10000 summaries, or
                                              a chain of summary records that loops */
#define TELVA_EPH_LOAD_DAF_BAD_ADDRESS 19  /* a segment's addresses lie outside the file (a file
                                              cut short inside its data too) or begin after
                                              they end */
#define TELVA_EPH_LOAD_SPK_BAD_SEGMENT 20  /* a type 2 or 3 segment whose directory (first
                                              epoch, interval, record size, record count) does
                                              not fit its addresses, or whose times are not
                                              finite */
#define TELVA_EPH_LOAD_SPK_NO_BODIES 21    /* no segment of type 2 or 3 leads one of the
                                              library's bodies to the barycentre */

#endif
