package Records is
   type Row is array (Positive range <>) of Integer;
   type Table (Size : Natural) is record
      Cells : Row (1 .. Size);
   end record;
   Small : Table (3) := (Size => 3, Cells => (1, 2, 3));
end Records;
