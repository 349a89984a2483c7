# Debian package of both programs: `cpack -G DEB` (or the `package` target) in the build folder
# writes ruvo_<version>_amd64.deb there. The run-time dependencies are named by hand, so that the
# package does not depend on which helper tools the building machine has; the lower bounds are
# the ones dpkg-shlibdeps finds for the binaries built on Debian 12.

include(GNUInstallDirs)

# The copyright file, the changelog, the manual pages, the metadata and the completion: what
# packaging/ makes and installs. The programs and the rest come from the install() rules of
# src/: the package holds whatever they list.
add_subdirectory(${PROJECT_SOURCE_DIR}/packaging ${CMAKE_BINARY_DIR}/packaging)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ruvo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Ruvo developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "music from stressed Russian poems")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Release builds carry debug information; the package ships the programs without it.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
# A placeholder address that names no person: the control file's field needs one, and the
# project has none (lintian's note about it is overridden in packaging/lintian-overrides).
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Ruvo developers <ruvo@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The summary above is the first line of the description; this is its long part.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Ruvo turns a Russian poem whose stressed vowels are marked into a list of\n"
    "note codes through an editable vowel table, plays it as speaker-like tones\n"
    "or on a MIDI output (a built-in FluidSynth synthesizer with a General MIDI\n"
    "sound font when no other is running) while it draws a frequency graph, and\n"
    "composes an accompaniment that its own step sequencer plays. The package\n"
    "has the window program ruvo and the command-line program ruvo-cli.")

set(RUVO_DEB_DEPENDS
    "libc6 (>= 2.34)"
    "libstdc++6 (>= 11)"
    "libgcc-s1 (>= 3.0)"
    "libqt6core6 (>= 6.4.0)"
    "libqt6gui6 (>= 6.1.2)"
    "libqt6widgets6 (>= 6.3.0)"
    # The score's SVG export and its printing.
    "libqt6svg6 (>= 6.4.0)"
    "libqt6printsupport6 (>= 6.4.0)"
    "libfontconfig1 (>= 2.12.6)"
    # The window program cannot start without a platform plugin (xcb, offscreen, ...).
    "qt6-qpa-plugins"
    "librtmidi6 (>= 5.0.0)"
    # JACK's MIDI ports are written through libjack itself.
    "libjack-jackd2-0 (>= 1.9.10+20150825) | libjack-0.125"
    "librtaudio6 (>= 5.2.0~ds1)"
    "libpulse0 (>= 15.0)"
    "libfluidsynth3 (>= 2.0.5)"
    "libsndfile1 (>= 1.0.20)"
    "libebur128-1 (>= 1.2.4)"
    "libespeak-ng1 (>= 1.51+dfsg)"
    # The stress source reads the Russian dictionary from here.
    "espeak-ng-data"
    # The lyrics' syllables split as Russian hyphenation splits them.
    "libhyphen0 (>= 2.8.8)"
    "hyphen-ru"
    # The built-in synthesizer is silent without a General MIDI sound font.
    "timgm6mb-soundfont | fluid-soundfont-gm"
    # The score is engraved with LilyPond's Emmentaler music font.
    "lilypond-fonts"
    # Qt draws no text without a font.
    "fonts-dejavu-core"
    # Qt's own dialogs and menus in the user's language, beside the Russian captions.
    "qt6-translations-l10n")
list(JOIN RUVO_DEB_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)

include(CPack)
