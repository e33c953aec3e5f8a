set(MAIN_CORE
)
set(MAIN_WIN
)
