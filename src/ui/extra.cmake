# The glyphs are compiled in: a view never draws an empty square because a file went missing.
file(GLOB symbol_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/symbols/*.svg)
qt_add_resources(${LIB_TARGET} skerrow_symbols
    PREFIX /symbols
    BASE ${PROJECT_SOURCE_DIR}/resources/symbols
    FILES ${symbol_files})
