// Library target; its routines arrive with their modules.
